/*
 * Opens the folders extraction writes into as O_PATH descriptors, creating any that are missing,
 * and keeps the chain from the root down to the last folder open. Open restarts the chain when the
 * root or the link rule changes, trims it to the prefix the new path shares, and calls Step for
 * each remaining part relative to its parent's descriptor. The descriptor it returns belongs to
 * the chain and stays valid until the next Open or Reset.
 */
#include "archive/TargetFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace archive {
namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string Join(const std::string& folder, const std::string& part) {
  // This keeps a root of "/" from producing "//part".
  return folder == "/" ? "/" + part : folder + "/" + part;
}

}  // namespace

TargetFolders::~TargetFolders() { Reset(); }

void TargetFolders::Reset() {
  for (auto& [name, fd] : chain_) close(fd);
  chain_.clear();
  root_.clear();
}

TargetFolders::Result TargetFolders::Step(int parent, const std::string& parentPath, const std::string& part,
                                          bool followLinks) {
  Result r;
  r.path = Join(parentPath, part);
  // Without followLinks, a link standing where a folder should be fails to open instead of being
  // followed.
  const int flags = FolderFlags | (followLinks ? 0 : O_NOFOLLOW);
  r.fd = openat(parent, part.c_str(), flags);
  if (r.fd >= 0) return r;
  if (errno == ENOENT) {
    // EEXIST is accepted because a folder made in the meantime is opened like one made here.
    if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST) {
      r.failure = Failure::CannotCreate;
      return r;
    }
    r.fd = openat(parent, part.c_str(), flags);
    if (r.fd >= 0) return r;
  }
  // Only the failure is worth a second look: a link where none may be is
  // named as such.
  struct stat st {};
  if (!followLinks && fstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    r.failure = Failure::IsLink;
  else
    r.failure = Failure::CannotCreate;
  return r;
}

TargetFolders::Result TargetFolders::Open(const std::string& root, const std::vector<std::string>& parts,
                                          bool followLinks) {
  // Descriptors opened under another root or another link rule cannot be reused, so the chain
  // starts over.
  if (chain_.empty() || root != root_ || followLinks != followLinks_) {
    Reset();
    const int fd = open(root.c_str(), FolderFlags);
    if (fd < 0) return {-1, Failure::CannotCreate, root};
    root_ = root;
    followLinks_ = followLinks;
    chain_.emplace_back(root, fd);
  }
  // Keep the part of the chain this path shares.
  std::size_t keep = 0;
  while (keep < parts.size() && keep + 1 < chain_.size() && chain_[keep + 1].first == parts[keep]) ++keep;
  // Example: a chain of root,a,b,c and parts a,b,d give keep 2, so c is closed and only d is
  // opened.
  while (chain_.size() > keep + 1) {
    close(chain_.back().second);
    chain_.pop_back();
  }
  std::string path = root;
  for (std::size_t i = 0; i < keep; ++i) path = Join(path, parts[i]);
  for (std::size_t i = keep; i < parts.size(); ++i) {
    Result r = Step(chain_.back().second, path, parts[i], followLinks);
    if (r.failure != Failure::None) return r;
    chain_.emplace_back(parts[i], r.fd);
    path = std::move(r.path);
  }
  return {chain_.back().second, Failure::None, path};
}

}  // namespace archive
