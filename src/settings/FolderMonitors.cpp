/*
 * Reads, writes and renumbers the Job sections that hold folder monitors, and turns the monitor
 * dialog's choices into field values. A new record, whether from Save, Paste or AddFromSource, is
 * written as Jobs + 1, and Jobs is raised in the same batch. Delete fills the hole it leaves with
 * the last record. FileCount is written after the record is saved, from a counter the caller
 * supplies. FolderMonitors shares the caller's TSECURITYINI and keeps only what was copied between
 * calls.
 */
#include "settings/FolderMonitors.h"

#include <algorithm>
#include <climits>

#include "settings/KeyTable.h"
#include "settings/Keys.h"
#include "settings/StandardFolders.h"

namespace settings {

using sections::Job;

int HighestMonitor(TSECURITYINI& ini) { return ini.Read(keys::Jobs); }

MonitorRecord ReadMonitor(TSECURITYINI& ini, int n, const MonitorDefaults& d) {
  const std::string s = Job(n);
  MonitorRecord r;
  // Not the table's "Folder Monitor": a record without a name is edited,
  // copied and moved without one.
  r.description = ini.Read(s, keys::job::Description, "");
  r.jobType = ini.Read(s, keys::job::JobType, d.jobType);
  r.defaultFolderIndex = ini.Read(s, keys::job::DefaultFolderIndex, d.defaultFolderIndex);
  r.backupPath = ini.Read(s, keys::job::BackupPath);
  r.includeSubdirectories = ini.Read(s, keys::job::IncludeSubdirectories, d.includeSubdirectories);
  r.active = ini.Read(s, keys::job::Active, d.active);
  r.fileCount = ini.Read(s, keys::job::FileCount, d.fileCount);
  return r;
}

// The writes run in a Batch, as in Save, so the record's keys are saved together even when this is
// called alone.
void WriteMonitor(TSECURITYINI& ini, int n, const MonitorRecord& r, bool withFileCount) {
  const std::string s = Job(n);
  TSECURITYINI::Batch batch(ini);
  ini.Write(s, keys::job::Description, r.description);
  ini.Write(s, keys::job::JobType, r.jobType);
  ini.Write(s, keys::job::DefaultFolderIndex, r.defaultFolderIndex);
  ini.Write(s, keys::job::BackupPath, r.backupPath);
  ini.Write(s, keys::job::IncludeSubdirectories, r.includeSubdirectories);
  ini.Write(s, keys::job::Active, r.active);
  if (withFileCount) ini.Write(s, keys::job::FileCount, r.fileCount);
}

// Choice 1 enables the folder edit and its button and disables the list. 0, and any unknown
// number, gets the standard-folder layout.
FolderTypeControls ControlsForFolderType(int choice) {
  if (choice == 1) return {false, true, true};
  return {true, false, false};
}

void SelectFolderType(JobFormFields& fields, int choice) {
  fields.folderType = choice;
  fields.includeSubdirectories = true;
}

void PickStandardFolder(JobFormFields& fields, int position, platform::Registry& registry) {
  const auto table = StandardFolders();
  // A position outside the table, such as -1 for nothing picked, leaves every field as it was.
  if (position < 0 || position >= int(table.size())) return;
  fields.folderIndex = position;
  fields.folder = ResolveStandardFolder(position, registry);
  fields.description = std::string(table[std::size_t(position)].name);
}

std::string monitor_texts::AlreadyBackedUp(std::string_view description) {
  return "You are already backing up this folder under the \"" + std::string(description) +
         "\" Monitor. Please cancel or select another folder";
}

JobFormState FolderMonitors::BeginAdd() { return {JobFormMode::New, Jobs() + 1}; }

JobFormFields FolderMonitors::LoadForEdit(int n) {
  const MonitorRecord r = ReadMonitor(ini_, n, EditDefaults);
  JobFormFields f;
  f.description = r.description;
  // The choice's own rules come first; the stored flag then overrides the tick.
  SelectFolderType(f, r.jobType);
  f.folderIndex = r.defaultFolderIndex;
  f.folder = r.backupPath;
  // Any stored number but 1 shows as unticked, including a hand-edited 2.
  f.includeSubdirectories = r.includeSubdirectories == 1;
  f.active = r.active == 1;
  return f;
}

// The scan includes Job<Jobs> and compares whole strings, so "/home/a" and "/home/a/" count as
// different folders.
std::optional<int> FolderMonitors::FindFolder(const std::string& folder) {
  const int jobs = Jobs();
  for (int n = 0; n <= jobs; ++n)
    if (ini_.Read(Job(n), keys::job::BackupPath) == folder) return n;
  return std::nullopt;
}

void FolderMonitors::WriteFileCount(int n, const std::string& folder, const FileCounter& countAllFiles) {
  // Without a counter the count is 0. A count beyond int, say 3,000,000,000 files, is stored as
  // 2147483647.
  const std::uint64_t count = countAllFiles ? countAllFiles(folder) : 0;
  ini_.Write(Job(n), keys::job::FileCount, int(std::min<std::uint64_t>(count, INT_MAX)));
}

bool FolderMonitors::Save(const JobFormState& state, const JobFormFields& fields, const FileCounter& countAllFiles) {
  // The checks run in this order, and only the first failing one shows its text. Nothing is
  // written until all of them pass.
  if (fields.description.empty()) {
    port_.ShowMessage({}, monitor_texts::NoDescription);
    return false;
  }
  if (fields.folder.empty()) {
    port_.ShowMessage({}, monitor_texts::NoFolder);
    return false;
  }
  const bool isNew = state.mode == JobFormMode::New;
  // Only a new monitor is checked for a duplicate folder, so an edit can keep its own folder
  // without matching itself.
  if (isNew) {
    if (auto n = FindFolder(fields.folder)) {
      port_.ShowMessage({}, monitor_texts::AlreadyBackedUp(ini_.Read(Job(*n), keys::job::Description, "")));
      return false;
    }
  }
  MonitorRecord r;
  r.description = fields.description;
  r.jobType = fields.folderType;
  r.defaultFolderIndex = fields.folderIndex;
  r.backupPath = fields.folder;
  r.includeSubdirectories = fields.includeSubdirectories ? 1 : 0;
  r.active = fields.active ? 1 : 0;
  {
    // Jobs and the record in one save, so the file never names a monitor it lacks.
    TSECURITYINI::Batch batch(ini_);
    if (isNew) ini_.Write(keys::Jobs, state.monitor);
    WriteMonitor(ini_, state.monitor, r, false);
  }
  // The count runs after the batch has closed, so the record is already saved while the folder is
  // walked.
  WriteFileCount(state.monitor, r.backupPath, countAllFiles);
  return true;
}

bool FolderMonitors::Delete(int d) {
  if (port_.Ask(monitor_texts::DeleteTitle, monitor_texts::DeleteQuestion, platform::Buttons::OkCancel) !=
      platform::Answer::Ok)
    return false;
  TSECURITYINI::Batch batch(ini_);
  ini_.EraseSection(Job(d));
  const int jobs = Jobs();
  // Jobs drops by one but never below 0. Take Jobs 3 and delete 1: m is 2, Job1 is the gap, and
  // Job3 moves into it and is erased. Delete 3 instead: Job0 to Job2 each have a JobType, g
  // reaches 3, and nothing moves.
  const int m = jobs >= 1 ? jobs - 1 : 0;
  ini_.Write(keys::Jobs, m);
  // The gap is the first record without a JobType: the deleted one, unless
  // it was the last, in which case there is nothing to move.
  int g = 0;
  while (g <= m && ini_.ValueExists(Job(g), keys::job::JobType.key)) ++g;
  if (g > m) return true;
  // The former last monitor fills the gap; deleting the only one fills
  // Job0 from a record that does not exist, which leaves it empty.
  WriteMonitor(ini_, g, ReadMonitor(ini_, m + 1, MoveDefaults), true);
  ini_.EraseSection(Job(m + 1));
  return true;
}

int FolderMonitors::Paste() {
  const int p = Jobs() + 1;
  MonitorRecord r = ReadMonitor(ini_, copied_, PasteDefaults);
  // The prefix is added again on each paste: a copy of "Copy of Fonts" becomes "Copy of Copy of
  // Fonts".
  r.description = std::string(monitor_texts::CopyPrefix) + r.description;
  TSECURITYINI::Batch batch(ini_);
  ini_.Write(keys::Jobs, p);
  // FileCount is left out, so the copy has none until it is next saved.
  WriteMonitor(ini_, p, r, false);
  return p;
}

std::optional<int> FolderMonitors::AddFromSource(const std::string& description, const std::string& folder,
                                                 bool includeSubdirectories, const FileCounter& countAllFiles) {
  if (FindFolder(folder)) return std::nullopt;
  const int n = Jobs() + 1;
  MonitorRecord r;
  r.description = description;
  // Always a folder of the user's choice (1) with no standard entry (-1), and active from the
  // start.
  r.jobType = 1;
  r.defaultFolderIndex = -1;
  r.backupPath = folder;
  r.includeSubdirectories = includeSubdirectories ? 1 : 0;
  r.active = 1;
  {
    TSECURITYINI::Batch batch(ini_);
    ini_.Write(keys::Jobs, n);
    WriteMonitor(ini_, n, r, false);
  }
  WriteFileCount(n, folder, countAllFiles);
  return n;
}

}  // namespace settings
