#pragma once
// The system snapshot: one ".bkf" file in the snapshot folder that holds
// what this computer's set-up is made of (its configuration folder, the
// package selections, the enabled services, the user's crontab, the mount
// table), made by tar through the process runner. Taking one, the snapshot
// list "log.log" and its pruning, the run's snapshot step, and unpacking a
// snapshot into a folder of the user's choice.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/RunSource.h"
#include "platform/DateTime.h"
#include "restore/SnapshotLauncher.h"

namespace platform {
class ActivityPort;
class ProcessRunner;
class UserPort;
}  // namespace platform
namespace settings {
class TSECURITYINI;
}

namespace sources {

inline constexpr const char* OnlyOnXp = "This feature is only available in Windows XP.";
inline constexpr const char* PerformingSnapshot = "Performing System Snapshot Backup........";
inline constexpr const char* SnapshotFolderName = "System State backups/";
inline constexpr const char* SnapshotListName = "log.log";
inline constexpr const char* SnapshotTool = "tar";
inline constexpr const char* ManifestName = "snapshot/MANIFEST.txt";

// "SystemStateBackup-" + day-month-year-hour-minute-second, no padding.
std::string SnapshotName(platform::TDateTime moment);
// Whether a program of this name is on PATH.
bool ProgramOnPath(const std::string& program);
// Snapshots can be taken and restored here: the tool is on PATH.
inline bool SnapshotsAvailable() { return ProgramOnPath(SnapshotTool); }

// The "Take a System Snapshot Now" message of a tool that could not be
// started, with the system's error code.
std::string FailedToExecute(int errorCode);

class TSystemSnapshot {
 public:
  // systemRoot: where /etc and /proc are ("" for this system; tests give a
  // folder of their own).
  TSystemSnapshot(settings::TSECURITYINI& ini, platform::ProcessRunner& runner, platform::ActivityPort& port,
                  std::string workingFolder, std::string systemRoot = {});
  void SetClock(std::function<platform::TDateTime()> now) { now_ = std::move(now); }

  // The snapshot folder, with a trailing separator.
  std::string Folder() const { return working_ + SnapshotFolderName; }
  // Taking one (the status text, the name, the tool): the file it was to
  // make, which is missing when the tool failed. Throws std::runtime_error
  // with FailedToExecute when the tool cannot be started.
  std::string Take();
  // Recording it: the list read, pruned when snapshots are on, the file
  // appended, the list written back.
  void Record(const std::string& file);
  // "Take a System Snapshot Now": with snapshots off, the folder is
  // emptied first. Writes no catalog. Returns the file.
  std::string TakeNow();

  // The snapshot list, oldest first (empty when missing or unreadable).
  std::vector<std::string> List() const;
  // How many snapshots stay once a new one is recorded: Days (1 to 31)
  // with "Keep the snapshots on my PC", else only the newest.
  int KeepNumber() const;

 private:
  settings::TSECURITYINI& ini_;
  platform::ProcessRunner& runner_;
  platform::ActivityPort& port_;
  std::string working_;
  std::string root_;
  std::function<platform::TDateTime()> now_;
};

// The run's snapshot step as a run source, where the tool is here; the
// factory gives nothing (and the run says so in its catalog) elsewhere.
engine::SnapshotSourceFactory SnapshotSourceFor(platform::ProcessRunner& runner, platform::ActivityPort& port,
                                                std::string workingFolder, std::string systemRoot = {},
                                                std::function<platform::TDateTime()> clock = {});

// What an unpacked snapshot holds and how to put its parts back, as lines
// to show; the unpacking never writes anywhere but into the chosen folder.
struct UnpackedSnapshot {
  bool ok = false;
  std::vector<std::string> lines;
};
UnpackedSnapshot UnpackSnapshot(platform::ProcessRunner& runner, const std::string& snapshotFile,
                                const std::string& targetFolder);

// The restore page's hand-over: the snapshot is unpacked into a folder the
// user picks (pickFolder; nullopt when cancelled), and what it holds is
// shown. Nothing of the running system is changed.
class SnapshotUnpacker : public restore::SnapshotLauncher {
 public:
  using FolderPicker = std::function<std::optional<std::string>(const std::string& snapshotFile)>;
  SnapshotUnpacker(platform::ProcessRunner& runner, platform::UserPort& port, FolderPicker pickFolder)
      : runner_(runner), port_(port), pick_(std::move(pickFolder)) {}
  bool Available() const override { return SnapshotsAvailable(); }
  bool CreateLauncher(const std::string& folder, const std::string& snapshotFile) override;
  bool OpenLauncher(const std::string& folder) override;
  bool LastCancelled() const override { return cancelled_; }
  std::string Question() const override { return UnpackQuestion; }
  static constexpr const char* UnpackQuestion =
      "The snapshot will be unpacked into a folder you choose, where you can compare its files with this "
      "computer's. Nothing of this computer is changed. Do you want to continue?";
  // Where the last one went.
  const std::string& LastTarget() const { return lastTarget_; }

 private:
  platform::ProcessRunner& runner_;
  platform::UserPort& port_;
  FolderPicker pick_;
  std::vector<std::pair<std::string, std::string>> launchers_;  // folder, snapshot file
  std::string lastTarget_;
  bool cancelled_ = false;
};

// The setup dialog (TRegistryForm) as data.
class TRegistryForm {
 public:
  static constexpr const char* Caption = "Backup your Registry";
  static constexpr const char* Heading = "System State Snaphots";
  static constexpr const char* BoxText = "Enable System State Backup on my PC";
  static constexpr const char* Choices[2] = {"Delete the snapshots after backup", "Keep the snapshots on my PC"};
  static constexpr const char* KeepBefore = "Keep a System Snapshot for the last";
  static constexpr const char* KeepAfter = "backups.";
  static constexpr const char* SizeWarning = "Remeber each file can be as large as 500 megabytes";
  static constexpr const char* Enabled = "System State Backup Enabled";
  static constexpr const char* Disabled = "System State Backup Disabled";
  static constexpr int HelpTopic = 3;

  explicit TRegistryForm(settings::TSECURITYINI& ini);
  bool BackupReg = false;
  int RadioGroup1 = 0;
  int Days = 1;
  bool ChoiceEnabled() const { return BackupReg; }
  bool DaysEnabled() const { return BackupReg && RadioGroup1 == 1; }
  // "Done": writes the three settings and returns the message to show.
  std::string Done();

 private:
  settings::TSECURITYINI& ini_;
};

}  // namespace sources
