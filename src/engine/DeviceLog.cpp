#include "engine/DeviceLog.h"

#include <system_error>

#include "platform/DateTime.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"

namespace engine {

void TDeviceLog::Append(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> TDeviceLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t TDeviceLog::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

bool TDeviceLog::Load(const std::string& fileName) {
  std::vector<std::string> lines;
  try {
    lines = platform::ReadTextLines(fileName);
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  lines_ = std::move(lines);
  return true;
}

void TDeviceLog::Save(const std::string& fileName) const {
  std::vector<std::string> lines = Lines();
  // Replaced whole, so never torn; but not flushed: a log is saved at the
  // end of every run and at every shutdown, and a power cut that loses its
  // last lines costs no backup, while each flush costs an idle run a third
  // of its time.
  platform::WriteTextLines(fileName, lines, 0644, platform::Flush::No);
}

void TDeviceLog::Reinitialise() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  lines_.push_back(LogReinitialisedPrefix + platform::DateTimeStamp());
  lines_.push_back(std::string(73, '*'));
}

bool ClearDeviceLog(TDeviceLog& log, const std::string& fileName, platform::UserPort& port) {
  if (port.Ask("Warning!", "You are about to Clear the Log. Are you sure that you want to do this?",
               platform::Buttons::OkCancel) != platform::Answer::Ok)
    return false;
  log.Reinitialise();
  log.Save(fileName);
  return true;
}

}  // namespace engine
