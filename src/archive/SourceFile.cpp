/*
 * Opens a regular file read-only and reads it by pread at a position the object keeps itself, so
 * Seek only records a number; writing and cutting throw.
 */
#include "archive/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace archive {

SourceFile::SourceFile(const std::string& path) : path_(path) {
  // Non-blocking, so that opening a fifo returns at once and is refused below.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  struct stat st {};
  // A failed fstat leaves st zeroed, so that case is reported as EINVAL, not EISDIR.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(), "cannot open " + path);
  }
  size_ = std::uint64_t(st.st_size);
}

SourceFile::~SourceFile() { close(fd_); }

std::size_t SourceFile::Read(void* buffer, std::size_t size) {
  auto* to = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // EINTR retries the same call; any other error throws.
    ssize_t n = pread(fd_, to + done, size - done, off_t(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path_);
    // End of file: the count returned is short rather than an error.
    if (n == 0) break;
    done += std::size_t(n);
    position_ += std::uint64_t(n);
  }
  return done;
}

void SourceFile::Write(const void*, std::size_t) { throw std::logic_error("a source file is never written"); }

void SourceFile::Truncate(std::uint64_t) { throw std::logic_error("a source file is never cut"); }

}  // namespace archive
