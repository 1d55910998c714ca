#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace platform {
namespace {

// Every change to a folder's entries that can change a count: files made,
// removed, renamed, written, and status changes (ctime counts as changed).
constexpr std::uint32_t Events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FolderWatch::Add(const std::string& folder) {
  if (fd_ < 0) return false;
  if (byPath_.count(folder)) return true;
  const int wd = inotify_add_watch(fd_, folder.c_str(), Events);
  if (wd < 0) return false;
  // One folder reached by two names shares a watch: the later name wins.
  if (auto old = byWatch_.find(wd); old != byWatch_.end()) byPath_.erase(old->second);
  byWatch_[wd] = folder;
  byPath_[folder] = wd;
  return true;
}

void FolderWatch::RemoveTree(const std::string& folder) {
  for (auto it = byPath_.begin(); it != byPath_.end();) {
    if (it->first.starts_with(folder)) {
      inotify_rm_watch(fd_, it->second);
      byWatch_.erase(it->second);
      it = byPath_.erase(it);
    } else {
      ++it;
    }
  }
}

FolderWatch::Changes FolderWatch::Take() {
  Changes changes;
  if (fd_ < 0) return changes;
  std::unordered_set<std::string> seen;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        changes.overflow = true;
        continue;
      }
      auto it = byWatch_.find(event->wd);
      if (it == byWatch_.end()) continue;
      if (event->mask & IN_IGNORED) {
        // The folder is gone (or moved away): its parent's change says so.
        byPath_.erase(it->second);
        byWatch_.erase(it);
        continue;
      }
      if (seen.insert(it->second).second) changes.folders.push_back(it->second);
    }
  }
  return changes;
}

}  // namespace platform
