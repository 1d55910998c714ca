/*
 * Creates uniquely named files, either by path through mkostemp or relative to a folder descriptor
 * through openat. It then writes, renames or removes them against the same base. Each TempFile
 * owns its descriptor and its name: Discard, run by the destructor and by move assignment, closes
 * the one and unlinks the other. ReplaceTarget clears the name after a successful rename.
 */
#include "platform/TempFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <random>
#include <system_error>
#include <utility>

namespace platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// folder relative to at; opened for reading, since a folder held as O_PATH
// cannot be flushed through that descriptor itself.
void SyncFolder(int at, const std::string& folder) {
  int dir = openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

}  // namespace

// Examples: "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

TempFile::TempFile(std::string pattern, const std::string& failure) : folder_(AT_FDCWD), path_(std::move(pattern)) {
  path_ += "XXXXXX";
  // mkostemp replaces the six X characters in place, so path_ becomes the real name.
  fd_ = mkostemp(path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    // Cleared so that Discard never unlinks the pattern, which names no file this object created.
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
  // The target's folder part keeps its trailing slash; a bare name gives a pattern of namePrefix
  // alone, created in the current folder.
  std::string pattern = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  pattern += namePrefix;
  return TempFile(std::move(pattern), "cannot create a temporary file beside " + target);
}

TempFile TempFile::InDescriptor(int folderFd, std::string_view namePrefix, unsigned mode) {
  static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  TempFile file;
  file.folder_ = folderFd;
  // Seeded once per thread: O_EXCL and O_NOFOLLOW make the name safe, it
  // only has to be unlikely to be taken, and extraction makes one per file.
  thread_local std::mt19937_64 names = [] {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != sizeof seed) seed = std::uint64_t(getpid()) ^ std::uint64_t(time(nullptr));
    return std::mt19937_64(seed);
  }();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(namePrefix);
    std::uint64_t r = names();
    // Six base-62 letters come from one 64-bit draw: each step takes r % 62 as an index into
    // Letters and then divides r by 62.
    for (int i = 0; i < 6; ++i, r /= sizeof Letters - 1) name += Letters[r % (sizeof Letters - 1)];
    const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd >= 0) {
      file.fd_ = fd;
      file.path_ = std::move(name);
      return file;
    }
    // Only a name that is already taken is retried; after 100 taken names the call gives up with
    // EEXIST.
    if (errno != EEXIST) ThrowErrno(errno, "cannot create a temporary file " + name);
  }
  ThrowErrno(EEXIST, "cannot create a temporary file");
}

// The moved-from object is left with no name and descriptor -1, so its destructor removes nothing.
TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_), path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = other.folder_;
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TempFile::~TempFile() { Discard(); }

void TempFile::Discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) unlinkat(folder_, path_.c_str(), 0);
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
  const int rc = fd_ >= 0 ? fchmod(fd_, mode_t(mode)) : fchmodat(folder_, path_.c_str(), mode_t(mode), 0);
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
  // The descriptor is taken out before close runs, so a failing close never leaves it to be closed
  // a second time.
  const int rc = close(std::exchange(fd_, -1));
  const int error = errno;
  if (rc != 0) ThrowErrno(error, "cannot write " + path_);
}

void TempFile::ReplaceTarget(const std::string& target, Flush flush) {
  Close();
  // Both the temporary and the target name resolve against folder_, so with InDescriptor the
  // rename stays inside that folder.
  if (renameat(folder_, path_.c_str(), folder_, target.c_str()) != 0) {
    const int error = errno;
    Discard();
    ThrowErrno(error, "cannot replace " + target);
  }
  // The temporary name no longer exists, so clearing it keeps the destructor from unlinking
  // whatever might take that name later.
  path_.clear();
  if (flush == Flush::No) return;
  // With a descriptor, the folder is reopened as "." relative to it; otherwise the target's folder
  // is opened by path.
  SyncFolder(folder_, folder_ == AT_FDCWD ? FolderOf(target) : std::string("."));
}

}  // namespace platform
