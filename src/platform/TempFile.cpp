#include "platform/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

TempFile::TempFile(std::string pattern, const std::string& failure) : path_(std::move(pattern)) {
  path_ += "XXXXXX";
  fd_ = mkostemp(path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    path_.clear();
    ThrowErrno(error, failure);
  }
}

TempFile TempFile::InFolder(const std::string& folder, std::string_view namePrefix) {
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += namePrefix;
  return TempFile(std::move(pattern), "cannot create a temporary file in " + folder);
}

TempFile TempFile::Beside(const std::string& target, std::string_view namePrefix) {
  const auto slash = target.rfind('/');
  std::string pattern = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  pattern += namePrefix;
  return TempFile(std::move(pattern), "cannot create a temporary file beside " + target);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TempFile::~TempFile() { Discard(); }

void TempFile::Discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

void TempFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, bytes, size);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      ThrowErrno(error, "cannot write " + path_);
    }
    bytes += n;
    size -= std::size_t(n);
  }
}

void TempFile::SetMode(unsigned mode) {
  const int rc = fd_ >= 0 ? fchmod(fd_, mode_t(mode)) : chmod(path_.c_str(), mode_t(mode));
  const int error = errno;
  if (rc != 0) ThrowErrno(error, "cannot set the mode of " + path_);
}

void TempFile::Sync() {
  if (fsync(fd_) != 0) {
    const int error = errno;
    ThrowErrno(error, "cannot flush " + path_);
  }
}

void TempFile::Close() {
  if (fd_ < 0) return;
  const int rc = close(std::exchange(fd_, -1));
  const int error = errno;
  if (rc != 0) ThrowErrno(error, "cannot write " + path_);
}

void TempFile::ReplaceTarget(const std::string& target, Flush flush) {
  Close();
  if (rename(path_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    Discard();
    ThrowErrno(error, "cannot replace " + target);
  }
  path_.clear();
  if (flush == Flush::Yes) SyncFolder(FolderOf(target));
}

}  // namespace platform
