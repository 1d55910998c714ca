#pragma once
// Folder monitors: the record each one keeps in its "Job" + n section, and
// the operations of the monitor list and the monitor dialog (TJobForm) as
// plain data in, texts to the user through the port. The monitors are
// always Job0 ... Job<Jobs> without gaps, and every operation keeps it so.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ShellFolders.h"
#include "platform/UserPort.h"
#include "settings/SecurityIni.h"

namespace settings {

struct MonitorRecord {
  std::string description;
  int jobType = 0;              // 0 a standard folder, 1 the user's own
  int defaultFolderIndex = -1;  // position in StandardFolders(), -1 none
  std::string backupPath;
  int includeSubdirectories = 0;
  int active = 1;
  int fileCount = 0;
};

// What a reader assumes for each missing number; the readers of the record
// do not agree, and each keeps its own.
struct MonitorDefaults {
  int jobType;
  int defaultFolderIndex;
  int includeSubdirectories;
  int active;
  int fileCount;
};
// Moving the last monitor into the gap a delete left.
inline constexpr MonitorDefaults MoveDefaults{0, -1, 0, 1, 0};
// Pasting a copy.
inline constexpr MonitorDefaults PasteDefaults{0, 0, 0, 0, 0};
// Loading the record into the dialog.
inline constexpr MonitorDefaults EditDefaults{0, 0, 0, 0, 0};

// Jobs in section Main: the highest monitor number (0 when missing).
int HighestMonitor(TSECURITYINI& ini);
MonitorRecord ReadMonitor(TSECURITYINI& ini, int n, const MonitorDefaults& defaults);
// Writes every key of the record; FileCount only when asked, as a paste
// leaves it out.
void WriteMonitor(TSECURITYINI& ini, int n, const MonitorRecord& record, bool withFileCount);

// Counts every file in a folder and all its sub-folders. The engine has
// the file search; this layer only needs the number.
using FileCounter = std::function<std::uint64_t(const std::string& folder)>;

// The monitor dialog: whether it adds or edits, and on which number.
enum class JobFormMode { New, Edit };
struct JobFormState {
  JobFormMode mode = JobFormMode::New;
  int monitor = 0;
};

// The dialog's fields: Edit1, FolderGroup, Folderlist, FoldernameEdit,
// SubDirCheckBox, isActive.
struct JobFormFields {
  std::string description;
  int folderType = 0;    // 0 "Select a default folder", 1 "I will choose my own"
  int folderIndex = -1;  // list position, -1 when nothing is picked
  std::string folder;
  bool includeSubdirectories = true;
  bool active = true;
};

// Which controls a folder type choice enables.
struct FolderTypeControls {
  bool folderListEnabled = false;
  bool folderEditable = false;  // FoldernameEdit is read-only otherwise
  bool folderButtonEnabled = false;
};
FolderTypeControls ControlsForFolderType(int choice);
// Choosing a folder type ticks "Include Subdirectories" whichever it is.
void SelectFolderType(JobFormFields& fields, int choice);
// Picking a standard folder sets the folder and replaces the description
// by the entry's name, even one the user typed.
void PickStandardFolder(JobFormFields& fields, int position, platform::Registry& registry);

// The dialog's validation and confirmation texts.
namespace monitor_texts {
inline constexpr std::string_view NoDescription = "Please enter a Job description";
inline constexpr std::string_view NoFolder = "The Folder to backup has not been selected. Please select a folder";
inline constexpr std::string_view DeleteTitle = "Warning!";
inline constexpr std::string_view DeleteQuestion =
    "You are about to delete this Monitor. Are you sure that you want to do this?";
std::string AlreadyBackedUp(std::string_view description);
inline constexpr std::string_view CopyPrefix = "Copy of ";
}  // namespace monitor_texts

class FolderMonitors {
 public:
  FolderMonitors(TSECURITYINI& ini, platform::UserPort& port) : ini_(ini), port_(port) {}

  int Jobs() { return HighestMonitor(ini_); }

  // "Add": a new monitor numbered Jobs + 1.
  JobFormState BeginAdd();
  // "Edit"/"View" of monitor n, with its record loaded into the fields.
  JobFormState BeginEdit(int n) { return {JobFormMode::Edit, n}; }
  JobFormFields LoadForEdit(int n);

  // "Save Settings": false when a message was shown and the dialog stays
  // open with its contents; true when the record is written, FileCount
  // included, and the caller rebuilds the list and closes the dialog.
  bool Save(const JobFormState& state, const JobFormFields& fields, const FileCounter& countAllFiles);

  // Asks first; true when monitor d was deleted and the last monitor moved
  // into its place. The caller then rebuilds the list.
  bool Delete(int d);

  void Copy(int n) {
    copied_ = n;
    pasteEnabled_ = true;
  }
  // The paste entry and button are enabled by the first copy; the main
  // menu's paste works without one and then copies monitor 0.
  bool PasteEnabled() const { return pasteEnabled_; }
  int CopiedMonitor() const { return copied_; }
  // Appends a copy of the copied monitor as Jobs + 1 and returns its number.
  int Paste();

  // A monitor made by another part of the program (backup assistant,
  // application folders, e-mail). nullopt when a monitor already has
  // exactly this folder (letter case counts); else the new number, with
  // FileCount written from countAllFiles.
  std::optional<int> AddFromSource(const std::string& description, const std::string& folder,
                                   bool includeSubdirectories, const FileCounter& countAllFiles);

 private:
  // The first monitor whose folder is exactly this one.
  std::optional<int> FindFolder(const std::string& folder);
  void WriteFileCount(int n, const std::string& folder, const FileCounter& countAllFiles);

  TSECURITYINI& ini_;
  platform::UserPort& port_;
  int copied_ = 0;
  bool pasteEnabled_ = false;
};

}  // namespace settings
