/*
 * Searches by loading one window at a time and moving on to a window that overlaps the last by
 * Overlap bytes. Next remembers its last answer, and Peek copies from the current window when it
 * can, so a scan that alternates the two seldom seeks.
 */
#include "archive/SignatureScanner.h"

#include <algorithm>
#include <cstring>

#include "archive/ByteOrder.h"
#include "archive/Stream.h"

namespace archive {

SignatureScanner::SignatureScanner(ArchiveStream& stream, std::uint32_t signature, std::uint64_t limit)
    : stream_(stream), limit_(std::min(limit, stream.Size())) {
  le::Put32(signature_, signature);
}

bool SignatureScanner::Load(std::uint64_t at) {
  window_.clear();
  windowStart_ = at;
  if (at >= limit_) return false;
  std::size_t size = std::size_t(std::min<std::uint64_t>(WindowSize, limit_ - at));
  window_.resize(size);
  stream_.Seek(at);
  window_.resize(stream_.Read(window_.data(), size));
  // Fewer than 4 bytes can hold no signature, so a window cut short near limit_ also ends the
  // search.
  return window_.size() >= sizeof signature_;
}

std::optional<std::uint64_t> SignatureScanner::Next(std::uint64_t from) {
  // No signature lies between askedFrom_ and the remembered hit, so any from in that span gets the
  // same answer; with no hit, no later from can have one.
  if (haveAnswer_ && from >= askedFrom_ && (!answer_ || from <= *answer_)) return answer_;

  std::optional<std::uint64_t> found;
  std::uint64_t at = from;
  for (;;) {
    bool inWindow = at >= windowStart_ && at - windowStart_ + sizeof signature_ <= window_.size();
    if (!inWindow && !Load(at)) break;
    auto begin = window_.begin() + std::ptrdiff_t(at - windowStart_);
    auto hit = std::search(begin, window_.end(), std::begin(signature_), std::end(signature_));
    if (hit != window_.end()) {
      found = windowStart_ + std::uint64_t(hit - window_.begin());
      break;
    }
    // A short window is the end of what there is to search.
    if (window_.size() < WindowSize) break;
    // From a full window at 0 the next starts at 65531, so its first 4 bytes repeat the end of the
    // last.
    if (!Load(windowStart_ + window_.size() - Overlap)) break;
    at = windowStart_;
  }
  haveAnswer_ = true;
  askedFrom_ = from;
  answer_ = found;
  return found;
}

bool SignatureScanner::Peek(std::uint64_t position, void* out, std::size_t size) {
  if (position >= windowStart_ && position - windowStart_ + size <= window_.size()) {
    std::memcpy(out, window_.data() + (position - windowStart_), size);
    return true;
  }
  stream_.Seek(position);
  return stream_.ReadExact(out, size);
}

}  // namespace archive
