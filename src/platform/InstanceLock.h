#pragma once
// One program at a time per working folder: an exclusive lock held for the
// life of the object, released by the system if the process dies.

#include <string>

namespace platform {

class InstanceLock {
 public:
  // Tries once; never waits. Owns() tells whether it was taken.
  explicit InstanceLock(const std::string& workingFolder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Owns() const { return fd_ >= 0; }
  // Why the lock was not taken: empty when another instance holds it, else
  // the system's reason the lock file could not be opened.
  const std::string& Error() const { return error_; }
  static std::string AlreadyRunningMessage(const std::string& workingFolder);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace platform
