#pragma once
// Forward search of a stream for a 4-byte record signature, window by
// window, for the readers that have no directory to go by.

#include <cstdint>
#include <optional>
#include <vector>

namespace archive {

class ArchiveStream;

class SignatureScanner {
 public:
  // Windows of this size, each starting 4 bytes before the end of the one
  // before, so a signature across a window boundary is still found.
  static constexpr std::size_t WindowSize = 65535;
  static constexpr std::size_t Overlap = 4;

  // Searches [0, limit) of the stream (the whole stream when limit is
  // beyond its end).
  SignatureScanner(ArchiveStream& stream, std::uint32_t signature, std::uint64_t limit = UINT64_MAX);

  // Position of the first signature at or after from, if any. The last
  // answer is remembered, so asking again from any position up to it costs
  // nothing: a scan that calls this at rising positions reads the stream
  // once.
  std::optional<std::uint64_t> Next(std::uint64_t from);

  // Copies size bytes at position, from the current window when it holds
  // them; false when the stream ends first.
  bool Peek(std::uint64_t position, void* out, std::size_t size);

 private:
  bool Load(std::uint64_t at);

  ArchiveStream& stream_;
  std::uint8_t signature_[4];
  std::uint64_t limit_;
  std::uint64_t windowStart_ = 0;
  std::vector<std::uint8_t> window_;
  bool haveAnswer_ = false;
  std::uint64_t askedFrom_ = 0;
  std::optional<std::uint64_t> answer_;
};

}  // namespace archive
