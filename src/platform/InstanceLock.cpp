#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

InstanceLock::InstanceLock(const std::string& workingFolder) {
  std::string lockFile = workingFolder + ".lock";
  fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
