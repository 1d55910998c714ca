#pragma once
// The logic of the Restore page: choosing and listing an archive, picking
// its files, restoring them to their places or under a folder, the password
// dialog, closing the archive, and the system snapshot restore. The window
// shows the state kept here and forwards the user's actions; every message
// goes through the user-interface port.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "archive/ArcTypes.h"
#include "archive/ArchiveEngine.h"

namespace archive {
class TArchiveEngine;
}
namespace platform {
class ActivityPort;
class UserPort;
}  // namespace platform
namespace settings {
class TSECURITYINI;
}

namespace restore {

class SnapshotLauncher;

// The one timer of the page's own: what the window shows goes through the
// activity port.
class RestoreWindow {
 public:
  virtual ~RestoreWindow() = default;
  // RestoreTimer: once, RestoreTimerMs later, call TRestorePage::RestoreTimer.
  virtual void StartRestoreTimer() {}
};

// The busy cursor for a scope.
class BusyCursor {
 public:
  explicit BusyCursor(platform::ActivityPort& activity);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  platform::ActivityPort& activity_;
};

// Whether the open dialog's choice is an archive: its name ends in ".HKN".
bool IsArchiveName(const std::string& fileName);

// Restore modes in the order of the page's list.
inline constexpr const char* RestoreModeTexts[] = {
    "Restore all files", "Restore only files that do not exist", "Restore only files that do not exist or are newer",
    "Restore only files that exist. Files are overwritten", "Confirm each time an overwrite will occur"};
archive::TArcOverwriteMode OverwriteModeFor(int restoreModeIndex);

inline constexpr int RestoreTimerMs = 3000;

class TRestorePage {
 public:
  struct Services {
    platform::UserPort& port;
    settings::TSECURITYINI& ini;
    std::string workingFolder;  // with a trailing separator
    std::function<void(const std::string&)> deviceLog;
    RestoreWindow* window = nullptr;
    SnapshotLauncher* snapshots = nullptr;
  };

  struct Line {
    std::string text;
    bool checked = true;
  };

  explicit TRestorePage(Services services);

  // "Load Archive" with the file the open dialog gave. False when refused.
  bool LoadArchive(const std::string& picked);
  // Lists an archive (from Load Archive or from the catalog). False when it
  // was refused; the page is then left as it was.
  bool ListArchive(const std::string& fileName);

  void SelectAll();
  void DeselectAll();
  void SetChecked(std::size_t line, bool checked);
  // The restore-mode list's selection, saved in the settings.
  void SetRestoreMode(int index);

  // What a restore of the checked files would do with each, as the
  // restore mode decides, without writing anything.
  struct PlannedFile {
    enum class Action { Write, Replace, Skip, Ask };
    std::string target;
    Action action;
  };
  std::vector<PlannedFile> PlanRestore() const;

  // The listed archive's record of the files its run found deleted;
  // nullopt where it has none (made before runs kept one) or the password
  // dialog was cancelled. An encrypted archive asks for its password here.
  std::optional<std::vector<std::string>> ReadDeletionRecord();
  bool hasDeletionRecord = false;

  // "Restore Archive". True when files were restored (or none were
  // checked); false when it stopped before (no target path, the password
  // dialog). Engine failures propagate after the page is put back.
  // stop ends it at the next file; the files not reached are named.
  bool RestoreArchive(std::stop_token stop = {});
  // RestoreTimer fired: carries on with what the password dialog stopped.
  bool RestoreTimer(std::stop_token stop = {});
  void CloseArchive();

  // "Restore System Snapshot" with the ".bkf" entry of the listed archive.
  bool RestoreSnapshotFromArchive();
  // The "Restore System Snapshot" tab: false (with a message) where
  // snapshots cannot be restored; else fills snapshotFiles.
  bool ShowSnapshotTab();
  // "Restore Snapshot" with a name of snapshotFiles; an empty name does
  // nothing.
  bool RestoreKeptSnapshot(const std::string& name);
  // Where the open dialog starts.
  std::string OpenDialogFolder() const;

  // The page as the window shows it.
  std::string title;        // Edit13
  std::vector<Line> files;  // meFiles
  std::string edPath = "/";
  int restoreMode = 0;
  std::string totalFiles = "0", totalBytes = "0 bytes", selectedFiles = "0", selectedBytes = "0 bytes";
  bool loadEnabled = true, restoreEnabled = false, closeEnabled = false, snapshotEnabled = false;
  std::vector<std::string> snapshotFiles;
  bool restoreSnapshotEnabled = false;

  // What the page keeps about the listed archive.
  std::vector<std::string> paths;
  std::vector<std::uint64_t> sizes;
  std::vector<std::uint32_t> dates;  // DOS date-times, as stored
  int targetMode = 0;                // 1 original locations, 2 under edPath; 0 nothing listed
  bool passwordOK = false;
  std::string restorePassword;
  std::string snapshotPath;
  std::string chosenArchive;
  // The listed archive had no directory: the list is what a scan found.
  bool archiveDamaged = false;
  // What the last Restore Archive did with the files it took.
  archive::TArcRunReport lastRun;
  // The last restore was stopped on request before its end.
  bool restoreStopped = false;
  // The last restore gave back every file it took, from a sound archive.
  bool RestoreComplete() const { return lastRun.Complete() && !archiveDamaged && !restoreStopped; }

  static constexpr const char* NotAnArchive =
      "This is not a valid Tallowick Backup! Archive. Please select a valid archive.";
  static constexpr const char* NotFirstVolume =
      "This is not the first file of the Archive. Please select the first file";
  static constexpr const char* NoTargetPath = "Please enter a target path";
  static constexpr const char* DamagedArchive =
      "This archive is damaged: its directory is missing. The files listed are those a scan of the archive found; "
      "files stored after the damage may be missing. Repair the archive to rebuild it.";
  static constexpr const char* SnapshotFailed =
      "Warning. Could not execute this funtion correctly. The file in the archive is corrupted.";
  static constexpr const char* OnlyOnXp = "This feature is only enabled on Windows XP";
  static constexpr const char* SnapshotWarning =
      "WARNING!!. Restoring this snapshot WILL OVERWRITE your current MS Windows settings. Use this feature, ONLY "
      "if MS Windows is Malfunctioning. Do you want to continue?";

 private:
  // Steps 1 and 3 of Restore Archive (step 2's indications between them).
  bool ReadyToRestore();
  bool AskPassword();
  void Indications(bool on);
  void SetItems(bool enabled);
  void Recount();
  bool HandOnSnapshot(const std::string& snapshotFile);
  // Extracts the selected entries under edPath, or where they came from,
  // and closes the archive.
  void Extract(archive::TArchiveEngine& a, std::stop_token stop);

  Services s_;
  bool pendingSnapshot_ = false;
};

// The folder part of a path ("" when there is none).
std::string FolderOfPath(const std::string& path);

}  // namespace restore
