#pragma once
// How a system snapshot file (".bkf") is handed to the system's own restore
// tool: a launcher "RestoreStateBackup" beside the file, opened with the
// desktop's default action. The snapshot layer provides it; without one
// the restore page has no way to hand a snapshot on.

#include <string>

namespace restore {

class SnapshotLauncher {
 public:
  virtual ~SnapshotLauncher() = default;
  // Whether snapshots can be restored on this system at all.
  virtual bool Available() const = 0;
  // Makes the launcher "RestoreStateBackup" in folder, pointing at
  // snapshotFile, described as "Restore System Snapshot". false when it
  // could not be made (a folder that does not exist here, for example).
  virtual bool CreateLauncher(const std::string& folder, const std::string& snapshotFile) = 0;
  // Opens the launcher in folder made by CreateLauncher; false when the
  // desktop reports a failure, or the user cancelled (LastCancelled).
  virtual bool OpenLauncher(const std::string& folder) = 0;
  // The last OpenLauncher ended because the user cancelled it: no failure
  // to report.
  virtual bool LastCancelled() const { return false; }
  // The question asked before a kept snapshot is handed on; empty for the
  // page's own warning. A launcher that changes nothing on the computer
  // must not warn that the system's settings will be overwritten.
  virtual std::string Question() const { return {}; }
};

}  // namespace restore
