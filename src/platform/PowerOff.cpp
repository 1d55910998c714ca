#include "platform/PowerOff.h"

#include <cstring>
#include <mutex>

#include "platform/ProcessRunner.h"

namespace platform {
namespace {

std::mutex mutex;
std::function<bool(std::string*)> replaced;

}  // namespace

// The init system does the rest: logind lets the active user power off
// without a password, as the program may when its user asked for it.
bool SystemPowerOff(ProcessRunner& runner, std::string* error) {
  const ProcessResult r = runner.Run("systemctl", {"poweroff"});
  if (!r.Started()) {
    if (error) *error = std::string("systemctl: ") + std::strerror(r.spawnError);
    return false;
  }
  if (r.Succeeded()) return true;
  if (error) *error = "systemctl poweroff failed";
  return false;
}

bool PowerOff(std::string* error) {
  std::function<bool(std::string*)> action;
  {
    std::lock_guard lock(mutex);
    action = replaced;
  }
  if (action) return action(error);
  SystemProcessRunner runner;
  return SystemPowerOff(runner, error);
}

std::function<bool(std::string*)> SetPowerOffAction(std::function<bool(std::string*)> action) {
  std::lock_guard lock(mutex);
  std::swap(replaced, action);
  return action;
}

}  // namespace platform
