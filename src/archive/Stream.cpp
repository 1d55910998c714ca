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
  if (fd_ >= 0) close(fd_);
}

std::size_t FileStream::Read(void* buffer, std::size_t size) {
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
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd_, in + done, size - done, off_t(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + path_);
    }
    done += std::size_t(n);
    position_ += std::uint64_t(n);
  }
}

void FileStream::Seek(std::uint64_t position) { position_ = position; }

std::uint64_t FileStream::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) ThrowErrno("cannot read " + path_);
  return std::uint64_t(st.st_size);
}

void FileStream::Truncate(std::uint64_t size) {
  if (ftruncate(fd_, off_t(size)) != 0) ThrowErrno("cannot cut " + path_);
  position_ = std::min(position_, size);
}

void FileStream::Flush() {
  if (writable_ && fsync(fd_) != 0) ThrowErrno("cannot flush " + path_);
}

std::size_t MemoryStream::Read(void* buffer, std::size_t size) {
  if (position_ >= data_.size()) return 0;
  std::size_t n = std::min<std::size_t>(size, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t size) {
  if (position_ + size > data_.size()) data_.resize(position_ + size);
  std::memcpy(data_.data() + position_, buffer, size);
  position_ += size;
}

void MemoryStream::Truncate(std::uint64_t size) {
  data_.resize(size);
  position_ = std::min(position_, size);
}

}  // namespace archive
