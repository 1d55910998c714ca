#include "platform/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {
namespace {

// Sub-folders are never entered through a link: a link to a folder is hidden
// and system, and following one could loop.
constexpr int SubFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder that is missing or closed to us counts as empty. So does one that
// turned into something else (a file, a link) after its parent was listed:
// for this walk it is gone.
bool CountsAsEmpty(int error) {
  return error == ENOENT || error == EACCES || error == EPERM || error == ENOTDIR || error == ELOOP;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct Folder {
  DIR* dir = nullptr;  // the listing handle while it is open
  int fd = -1;         // dirfd(dir), or a reopened handle, or -1 when closed
  std::vector<std::string> subFolders;
  std::size_t next = 0;
  std::size_t pathLength = 0;  // the search path up to and including this folder's "/"

  void Close() {
    if (dir != nullptr)
      closedir(dir);
    else if (fd >= 0)
      close(fd);
    dir = nullptr;
    fd = -1;
  }
};

class Walker {
 public:
  Walker(const FileSearchOptions& options, const FoundFileHandler& onFound, std::stop_token stop)
      : options_(options), onFound_(onFound), stop_(std::move(stop)) {}
  ~Walker() {
    for (auto& folder : stack_) folder.Close();
  }
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  FileSearchResult Run() {
    path_ = options_.root;
    if (path_.empty() || path_.back() != '/') path_ += '/';
    const int maxDepth = options_.includeSubFolders ? std::max(0, options_.depthLimit) : 0;
    const std::size_t openLimit = std::size_t(std::max(2, options_.openFolderLimit));

    // The root itself may be reached through a link; only what lies below it is never followed.
    Folder root;
    root.fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root.fd < 0) {
      if (!CountsAsEmpty(errno)) Fail(errno);
      return result_;
    }
    root.pathLength = path_.size();
    stack_.push_back(std::move(root));
    if (!ReadFolder(stack_.back(), maxDepth > 0)) return result_;

    while (!stack_.empty()) {
      Folder& top = stack_.back();
      if (top.next == top.subFolders.size()) {
        top.Close();
        stack_.pop_back();
        continue;
      }
      if (stop_.stop_requested()) {
        result_.end = SearchEnd::Cancelled;
        break;
      }
      const int parentFd = FolderFd(stack_.size() - 1);
      if (parentFd < 0) {
        if (result_.end != SearchEnd::Complete) break;
        top.next = top.subFolders.size();  // the folder went away under us: the rest of it is empty
        continue;
      }
      const std::string& name = top.subFolders[top.next++];
      Folder child;
      child.fd = openat(parentFd, name.c_str(), SubFolderFlags);
      if (child.fd < 0) {
        if (CountsAsEmpty(errno)) continue;
        Fail(errno);
        break;
      }
      path_.resize(top.pathLength);
      path_ += name;
      path_ += '/';
      child.pathLength = path_.size();
      const bool descend = int(stack_.size()) < maxDepth;
      if (!ReadFolder(child, descend)) {
        child.Close();
        break;
      }
      if (child.subFolders.empty()) {
        child.Close();
        continue;
      }
      stack_.push_back(std::move(child));
      // Keep the root and the deepest folders open; one further up is reopened if the walk needs it again.
      const std::size_t depth = stack_.size() - 1;
      if (depth >= openLimit) stack_[depth - (openLimit - 1)].Close();
    }
    return result_;
  }

 private:
  void Fail(int error) {
    result_.end = SearchEnd::ListingFailed;
    result_.error = error;
  }

  // The handle of folder i of the current path, reopened step by step from
  // the root when it was closed to save handles. -1 when it cannot be had;
  // result_ says whether that ends the search.
  int FolderFd(std::size_t i) {
    if (stack_[i].fd >= 0) return stack_[i].fd;
    int fd = stack_[0].fd;
    for (std::size_t k = 1; k <= i; ++k) {
      std::size_t from = stack_[k - 1].pathLength;
      std::string name = path_.substr(from, stack_[k].pathLength - from - 1);
      int nextFd = openat(fd, name.c_str(), SubFolderFlags);
      int error = errno;
      if (k > 1) close(fd);
      if (nextFd < 0) {
        if (!CountsAsEmpty(error)) Fail(error);
        return -1;
      }
      fd = nextFd;
    }
    stack_[i].fd = fd;
    return fd;
  }

  // Reads one folder: files are reported at once, sub-folders are kept for
  // later when descend is set. false when the search has to end.
  bool ReadFolder(Folder& folder, bool descend) {
    folder.dir = fdopendir(folder.fd);
    if (folder.dir == nullptr) {
      int error = errno;
      close(folder.fd);
      folder.fd = -1;
      if (CountsAsEmpty(error)) return true;
      Fail(error);
      return false;
    }
    const int fd = folder.fd;
    const std::size_t base = path_.size();
    for (;;) {
      if (stop_.stop_requested()) {
        result_.end = SearchEnd::Cancelled;
        return false;
      }
      errno = 0;
      const dirent* entry = readdir(folder.dir);
      if (entry == nullptr) {
        if (errno != 0) {
          Fail(errno);
          return false;
        }
        break;
      }
      const char* name = entry->d_name;
      if (IsDotOrDotDot(name)) continue;
      struct stat st {};
      switch (entry->d_type) {
        case DT_DIR:
          // A real folder is never hidden and system, so it needs no status call.
          if (descend) folder.subFolders.emplace_back(name);
          TellSubFolder(base, name);
          continue;
        case DT_REG:
          if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since the listing
          break;
        case DT_LNK:
          // Reported with the target's status; dangling links and links to folders are passed over.
          if (fstatat(fd, name, &st, 0) != 0) continue;
          break;
        case DT_UNKNOWN:
          // File systems that do not fill in the entry type.
          if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (S_ISDIR(st.st_mode)) {
            if (descend) folder.subFolders.emplace_back(name);
            TellSubFolder(base, name);
            continue;
          }
          if (S_ISLNK(st.st_mode) && fstatat(fd, name, &st, 0) != 0) continue;
          break;
        default:
          continue;  // fifos, sockets and devices are hidden and system
      }
      if (!S_ISREG(st.st_mode)) continue;
      // The threshold is whole seconds, so comparing the seconds alone gives "at or after".
      const std::time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
      if (options_.changedAfter && changed < *options_.changedAfter) continue;
      const auto size = std::uint64_t(st.st_size);
      ++result_.filesFound;
      result_.bytesFound += size;
      if (onFound_) {
        path_.resize(base);
        path_ += name;
        onFound_(FoundFile{path_, size, st.st_mtim.tv_sec, changed});
      }
    }
    path_.resize(base);
    return true;
  }

  void TellSubFolder(std::size_t base, const char* name) {
    if (!options_.onSubFolder) return;
    path_.resize(base);
    path_ += name;
    path_ += '/';
    options_.onSubFolder(path_);
    path_.resize(base);
  }

  const FileSearchOptions& options_;
  const FoundFileHandler& onFound_;
  std::stop_token stop_;
  std::vector<Folder> stack_;  // the folders of the current path, root first
  std::string path_;
  FileSearchResult result_;
};

}  // namespace

FileSearchResult SearchFiles(const FileSearchOptions& options, const FoundFileHandler& onFound, std::stop_token stop) {
  return Walker(options, onFound, std::move(stop)).Run();
}

std::optional<std::time_t> ChangedAfterThreshold(TDateTime localMoment) {
  CivilDateTime c = DecodeDateTime(localMoment);
  if (c.year < 1980 || c.year > 2107) return std::nullopt;
  c.second -= c.second % 2;
  c.millisecond = 0;
  return ToTimeT(EncodeDateTime(c));
}

}  // namespace platform
