#pragma once
// Powering the machine off at the end of a backup when the user asked for
// it. The action can be replaced, so tests never switch anything off.

#include <functional>
#include <string>

namespace platform {

class ProcessRunner;

// Asks the system to power off; false (with the reason) when it refused.
bool PowerOff(std::string* error = nullptr);

// Replaces the action PowerOff takes; returns the one it had. An empty
// function restores the system's.
std::function<bool(std::string*)> SetPowerOffAction(std::function<bool(std::string*)> action);

// The system's action, run through runner: `systemctl poweroff`.
bool SystemPowerOff(ProcessRunner& runner, std::string* error);

}  // namespace platform
