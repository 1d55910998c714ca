#pragma once
// A small disk of a test's own: in a child process, a private mount
// namespace with a tmpfs of the given size over folder. Needs root (CI runs
// as root); false where it cannot be had, and the test then skips.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace testing_support {

inline bool CanMountSmallDisk() { return geteuid() == 0; }

// Call in a forked child only: the mount is seen by that process alone.
inline bool MountSmallDisk(const std::string& folder, const std::string& size) {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

}  // namespace testing_support
