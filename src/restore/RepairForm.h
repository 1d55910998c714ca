#pragma once
// The logic of the "Archive Repair Utility" dialog: choosing an archive,
// the password it needs, and rebuilding it in place, with the result told
// by the archive's size and every entry the repair could not keep whole
// named.

#include <functional>
#include <stop_token>
#include <string>

#include "archive/ArchiveEngine.h"

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace restore {

class TRepairForm {
 public:
  TRepairForm(platform::UserPort& port, settings::TSECURITYINI& ini,
              std::function<void(const std::string&)> deviceLog = {});

  // Where the open dialog starts.
  std::string OpenDialogFolder() const;
  // The file the open dialog gave; false (with a message) when refused.
  bool ChooseArchive(const std::string& picked);
  // The "Repair" button. False when the password dialog was cancelled;
  // engine failures propagate and leave the archive as it was.
  // stop ends it between two entries, with the archive as it was.
  bool Repair(std::stop_token stop = {});

  std::string foldernameEdit;  // FoldernameEdit
  bool repairEnabled = false;
  // What the last repair could not give back whole.
  archive::TArcRepairReport lastReport;

  static constexpr const char* NoErrors = "No Errors were found in the Archive.";
  static constexpr const char* Repaired = "Errors were found in the Archive, and it has been repaired";

 private:
  platform::UserPort& port_;
  settings::TSECURITYINI& ini_;
  std::function<void(const std::string&)> deviceLog_;
};

// The lines that name what a repair lost; empty when it lost nothing.
std::string RepairDetails(const archive::TArcRepairReport& report);

}  // namespace restore
