/*
 * Takes the working folder's lock when constructed: it opens or creates .lock there and asks for
 * an exclusive flock without waiting, and the open descriptor keeps the lock until the destructor
 * closes it.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Paths.h"

namespace platform {

InstanceLock::InstanceLock(const std::string& workingFolder) {
  // Joined, so "folder" and "folder/" take the same lock inside the folder.
  std::string lockFile = FolderJoin(workingFolder, ".lock");
  fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) error_ = "cannot create " + lockFile + ": " + std::strerror(errno);
  // When flock refuses, the file is closed and fd_ reset, so Owns() is false while error_ stays
  // empty.
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

std::string InstanceLock::AlreadyRunningMessage(const std::string& workingFolder) {
  return "Tallowick Backup is already running: another instance is using " + workingFolder +
         ". Close it and try again.";
}

}  // namespace platform
