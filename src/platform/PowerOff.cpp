#include "platform/PowerOff.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform {
namespace {

std::mutex mutex;
std::function<bool(std::string*)> replaced;

// The init system does the rest: logind lets the active user power off
// without a password, as the program may when its user asked for it.
bool SystemPowerOff(std::string* error) {
  char program[] = "systemctl";
  char verb[] = "poweroff";
  char* argv[] = {program, verb, nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    if (error) *error = std::string("systemctl: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (error) *error = "systemctl poweroff failed";
  return false;
}

}  // namespace

bool PowerOff(std::string* error) {
  std::function<bool(std::string*)> action;
  {
    std::lock_guard lock(mutex);
    action = replaced;
  }
  return action ? action(error) : SystemPowerOff(error);
}

std::function<bool(std::string*)> SetPowerOffAction(std::function<bool(std::string*)> action) {
  std::lock_guard lock(mutex);
  std::swap(replaced, action);
  return action;
}

}  // namespace platform
