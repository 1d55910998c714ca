/*
 * FileStream reads and writes by pread and pwrite at its own position. After HoldWrites it gathers
 * nearby writes in held_, a run of bytes starting at heldAt_. That run is written out before any
 * read, on Flush, WriteOut, Truncate and destruction, and Size counts it as if it were already
 * written. MemoryStream keeps its bytes in data_ and grows on writes past the end.
 */
#include "archive/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace archive {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  fd_ = open(path.c_str(), flags, 0644);
  if (fd_ < 0) ThrowErrno("cannot open " + path);
  writable_ = mode != Mode::Read;
}

FileStream::~FileStream() {
  try {
    WriteHeld();
  } catch (const std::system_error&) {
    // Closing cannot report it; the engine writes held bytes out at the end
    // of every update, where a failure is reported and rolled back.
  }
  if (fd_ >= 0) close(fd_);
}

std::size_t FileStream::Read(void* buffer, std::size_t size) {
  // Held bytes go out first, so a read of them sees what was written.
  WriteHeld();
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd_, out + done, size - done, off_t(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot read " + path_);
    }
    if (n == 0) break;
    done += std::size_t(n);
    position_ += std::uint64_t(n);
  }
  return done;
}

void FileStream::Write(const void* buffer, std::size_t size) {
  if (size == 0) return;
  if (holdCapacity_ > 0) {
    if (held_.empty()) heldAt_ = position_;
    const std::uint64_t heldEnd = heldAt_ + held_.size();
    // A write that starts inside the held run or at its end, and keeps the run within
    // holdCapacity_, joins it: with heldAt_ 100, 50 bytes held and capacity 64, 10 bytes at 150
    // give at 50 and end 60, so they join; 20 bytes would end at 70 and force a write-out.
    if (position_ >= heldAt_ && position_ <= heldEnd && position_ - heldAt_ + size <= holdCapacity_) {
      const auto at = std::size_t(position_ - heldAt_);
      if (at + size > held_.size()) held_.resize(at + size);
      std::memcpy(held_.data() + at, buffer, size);
      position_ += size;
      return;
    }
    WriteHeld();
    // After the write-out, a write smaller than the capacity starts a new run at the current
    // position; a larger one goes straight to the file.
    if (size < holdCapacity_) {
      heldAt_ = position_;
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      held_.assign(bytes, bytes + size);
      position_ += size;
      return;
    }
  }
  WriteAt(buffer, size, position_);
  position_ += size;
}

void FileStream::WriteAt(const void* buffer, std::size_t size, std::uint64_t position) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // pwrite may write less than asked, so the loop carries on from position + done.
    ssize_t n = pwrite(fd_, in + done, size - done, off_t(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + path_);
    }
    done += std::size_t(n);
  }
}

void FileStream::WriteHeld() {
  if (held_.empty()) return;
  try {
    WriteAt(held_.data(), held_.size(), heldAt_);
  } catch (...) {
    // Cleared on failure too, so the destructor and later calls do not retry the same bytes.
    held_.clear();
    throw;
  }
  held_.clear();
}

void FileStream::WriteOut() { WriteHeld(); }

// A capacity of 0 stops holding, since Write holds only while holdCapacity_ is above 0.
void FileStream::HoldWrites(std::size_t capacity) {
  WriteHeld();
  // The buffer grows as writes come: collecting a large tree, when memory
  // is at its highest, comes before any.
  holdCapacity_ = capacity;
}

void FileStream::Seek(std::uint64_t position) { position_ = position; }

std::uint64_t FileStream::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) ThrowErrno("cannot read " + path_);
  const auto written = std::uint64_t(st.st_size);
  return held_.empty() ? written : std::max(written, heldAt_ + held_.size());
}

void FileStream::Truncate(std::uint64_t size) {
  // Held bytes past the cut are dropped, never written only to be cut.
  if (!held_.empty()) {
    // With heldAt_ 100 and 50 bytes held, a cut at 120 keeps 20 bytes and a cut at 90 keeps none.
    if (size <= heldAt_)
      held_.clear();
    else if (size - heldAt_ < held_.size())
      held_.resize(std::size_t(size - heldAt_));
  }
  WriteHeld();
  if (ftruncate(fd_, off_t(size)) != 0) ThrowErrno("cannot cut " + path_);
  position_ = std::min(position_, size);
}

void FileStream::Flush() {
  WriteHeld();
  // fsync runs only for a stream opened for writing.
  if (writable_ && fsync(fd_) != 0) ThrowErrno("cannot flush " + path_);
}

std::size_t MemoryStream::Read(void* buffer, std::size_t size) {
  if (position_ >= data_.size()) return 0;
  std::size_t n = std::min<std::size_t>(size, data_.size() - position_);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t size) {
  // A write after a Seek beyond the end grows data_ to reach the new end.
  if (position_ + size > data_.size()) data_.resize(position_ + size);
  if (size > 0) std::memcpy(data_.data() + position_, buffer, size);  // an empty one may come without a buffer
  position_ += size;
}

void MemoryStream::Truncate(std::uint64_t size) {
  data_.resize(size);
  position_ = std::min(position_, size);
}

}  // namespace archive
