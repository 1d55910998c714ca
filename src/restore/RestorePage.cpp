/*
 * Holds the Restore page's state and the steps behind its buttons. ListArchive opens an archive
 * and fills paths, sizes, dates and files, where one index means the same entry in all four. It
 * also sets targetMode from the last stored name and tests the saved password on the first entry.
 * The selection methods change files[].checked and recount. RestoreArchive and
 * RestoreSnapshotFromArchive extract through Extract; when the password is not yet known they ask
 * for it, start the restore timer and return, and pendingSnapshot_ decides which one RestoreTimer
 * resumes. CloseArchive clears the listing.
 */
#include "restore/RestorePage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "archive/ArchiverModules.h"
#include "archive/OverwriteRule.h"
#include "archive/StoredName.h"
#include "archive/Stream.h"
#include "engine/DeletionRecord.h"
#include "engine/Operation.h"
#include "engine/SizeText.h"
#include "platform/AsciiCase.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"
#include "restore/ArchivePassword.h"
#include "restore/SnapshotLauncher.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace restore {
namespace {

// Compares letter case exactly, and a tail longer than the text never matches.
bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Strips only spaces and tabs at both ends. All-blank text gives an empty string, which
// ReadyToRestore takes as no target path.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Packs the date into the high 16 bits and the time into the low 16, as dates[] stores them. A
// value DosToDateTime rejects gives an empty string instead of failing.
std::string ShortDate(std::uint16_t date, std::uint16_t time) {
  auto when = platform::DosToDateTime((std::uint32_t(date) << 16) | time);
  return when ? platform::FormatDate(*when) : std::string();
}

}  // namespace

// Maps the restore-mode list index to an overwrite mode. Index 0 and any index outside 1..4 give
// omAlways.
archive::TArcOverwriteMode OverwriteModeFor(int index) {
  switch (index) {
    case 1:
      return archive::omNever;
    case 2:
      return archive::omIfNewer;
    case 3:
      return archive::omIfOlder;
    case 4:
      return archive::omPrompt;
    default:
      return archive::omAlways;
  }
}

// Keeps the trailing slash: "/a/b/c.bkf" gives "/a/b/". Only '/' is looked for, so a name without
// one gives "".
std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Compares letter case exactly, so "x.hkn" is refused.
bool IsArchiveName(const std::string& fileName) { return EndsWith(fileName, ".HKN"); }

// Sets the cursor on construction and clears it in the destructor, so every return or exception
// leaving the scope clears it.
BusyCursor::BusyCursor(platform::ActivityPort& activity) : activity_(activity) { activity_.SetBusyCursor(true); }

BusyCursor::~BusyCursor() { activity_.SetBusyCursor(false); }

// The page opens with the restore mode chosen last.
TRestorePage::TRestorePage(Services services) : s_(std::move(services)) {
  // Clamped so a stored value outside the five list entries still selects one of them.
  restoreMode = std::clamp(static_cast<int>(s_.ini.Read(settings::keys::restore::RestoreMode)), 0, 4);
}

// The caller must have opened the archive and set its masks and password. With targetMode 2, each
// name loses its root so the file lands below edPath. The run report and the stop state are read
// before the archive is closed.
void TRestorePage::Extract(archive::TArchiveEngine& a, std::stop_token stop) {
  a.BaseDir = edPath;
  a.StopToken = std::move(stop);
  if (targetMode == 2)
    a.OnExtractFile = [](archive::TArchiveEngine&, std::string& name, std::uint32_t&, const std::string&) {
      name = archive::WithoutRoot(name);
    };
  a.ExtractFiles();
  lastRun = a.LastRun();
  restoreStopped = a.Stopped();
  a.CloseArchive();
}

namespace {

// Names at most this many files in the message; the device log has them all.
constexpr std::size_t ListedFailures = 50;

// For example, 3 failures out of 120 selected give "3 of 120 files were not restored.", then the
// stop reason and the damage note if any, then up to ListedFailures names. With 60 failures the
// last line reads "... and 10 more". With no failures the first line says every file was restored,
// which happens when only a stop or damage made the restore incomplete.
std::string IncompleteText(const archive::TArcRunReport& run, bool damaged) {
  const std::size_t missing = run.failed.size();
  std::string text = missing ? std::to_string(missing) + " of " + std::to_string(run.selected) +
                                   (missing == 1 ? " files was" : " files were") + " not restored."
                             : "Every file listed was restored.";
  if (!run.stoppedBy.empty()) text += "\nThe restore stopped: " + run.stoppedBy;
  if (damaged) text += "\nThe archive is damaged: files stored after the damage may be missing.";
  for (std::size_t i = 0; i < run.failed.size() && i < ListedFailures; ++i)
    text += "\n  " + run.failed[i].name + " (" + run.failed[i].reason + ")";
  if (run.failed.size() > ListedFailures)
    text += "\n  ... and " + std::to_string(run.failed.size() - ListedFailures) + " more (see the device log)";
  return text;
}

}  // namespace

bool TRestorePage::LoadArchive(const std::string& picked) {
  if (!IsArchiveName(picked)) {
    s_.port.ShowMessage({}, NotAnArchive);
    return false;
  }
  // The busy cursor is set only on this path; a direct call to ListArchive shows none.
  BusyCursor busy(s_.port);
  return ListArchive(picked);
}

bool TRestorePage::ListArchive(const std::string& fileName) {
  // A '_' eight characters from the end is refused: "backup_001.HKN" has it there. This check
  // comes before any state is cleared, so the page stays as it was.
  if (fileName.size() >= 8 && fileName[fileName.size() - 8] == '_') {
    s_.port.ShowMessage({}, NotFirstVolume);
    return false;
  }
  // From here the earlier listing is replaced; only the check above leaves it untouched.
  chosenArchive = fileName;
  paths.clear();
  sizes.clear();
  dates.clear();
  files.clear();
  snapshotPath.clear();
  snapshotEnabled = false;
  hasDeletionRecord = false;

  archive::TRestoreMod mod(&s_.port, s_.deviceLog);
  auto& a = mod.Archiver;
  a.FileName = fileName;
  a.OpenArchive(archive::fmShareDenyWrite);
  title = a.ArchiveComment();
  // Kept for RestoreComplete and IncompleteText, so every later restore of this listing is
  // reported as incomplete.
  archiveDamaged = a.Recovered();
  if (archiveDamaged) s_.port.ShowMessage({}, DamagedArchive);

  std::uint64_t total = 0;
  archive::TArcArchiveItem item;
  // Each entry kept appends to all four vectors in the same order, which Recount and PlanRestore
  // rely on.
  for (bool found = a.FindFirst("*.*", item, 0x2F); found; found = a.FindNext(item)) {
    const std::string path = item.StoredPath + item.FileName;
    // The run's own record is not one of the user's files.
    if (path == engine::DeletionRecordName) {
      hasDeletionRecord = true;
      continue;
    }
    // The match is case-sensitive; when several entries end in ".bkf", the last one found becomes
    // snapshotPath.
    if (EndsWith(item.FileName, ".bkf")) {
      snapshotEnabled = true;
      snapshotPath = path;
      // Where the folder does not exist on this computer there is simply
      // no launcher beside the file; a folder stored without its root is
      // nowhere yet, and is not taken to be below the current folder.
      if (s_.snapshots && item.StoredPath.rfind('/', 0) == 0) s_.snapshots->CreateLauncher(item.StoredPath, path);
    }
    paths.push_back(path);
    sizes.push_back(item.UncompressedSize);
    dates.push_back((std::uint32_t(item.LastModFileDate) << 16) | item.LastModFileTime);
    files.push_back({path + "  [" + ShortDate(item.LastModFileDate, item.LastModFileTime) + "[ " +
                         std::to_string(item.UncompressedSize) + " bytes",
                     true});
    total += item.UncompressedSize;
  }
  // When SizeText gives nothing, both byte texts keep their earlier values.
  if (auto text = engine::SizeText(total)) totalBytes = selectedBytes = *text;
  totalFiles = selectedFiles = std::to_string(paths.size());

  // Names kept with their root go back to their places; the last entry
  // speaks for the archive, as every entry of a backup is stored alike.
  const std::string last = paths.empty() ? std::string() : paths.back();
  // A name counts as rooted with a drive letter like "c:...", a "\\\\" share prefix or a leading
  // '/'. An empty list gives last as "" and so targetMode 2.
  const bool rooted = (last.size() > 1 && last[1] == ':') || last.rfind("\\\\", 0) == 0 || last.rfind('/', 0) == 0;
  targetMode = rooted ? 1 : 2;

  // An archive without a file entry has nothing to test a password on and
  // nothing to restore.
  passwordOK = false;
  restorePassword = s_.ini.Read(settings::keys::Password);
  // Only the first entry is tested. While passwordOK is false, restoring or reading the deletion
  // record asks first.
  if (!paths.empty() && a.IsFilePasswordValid(paths.front(), restorePassword)) passwordOK = true;

  restoreEnabled = !paths.empty();
  closeEnabled = true;
  return true;
}

void TRestorePage::SelectAll() {
  for (auto& line : files) line.checked = true;
  Recount();
}

// Sets the same texts Recount would give with nothing checked, without walking the list.
void TRestorePage::DeselectAll() {
  for (auto& line : files) line.checked = false;
  // Moved in whole: GCC 12 warns falsely on copying short literals here.
  selectedBytes = std::string("0 bytes");
  selectedFiles = std::string("0");
}

void TRestorePage::SetChecked(std::size_t line, bool checked) {
  // An index past the list is ignored and nothing is recounted.
  if (line >= files.size()) return;
  files[line].checked = checked;
  Recount();
}

// Needs sizes to be at least as long as files, as ListArchive keeps them. The bytes here are a
// plain count such as "2048 bytes", not SizeText's form used for the total.
void TRestorePage::Recount() {
  std::uint64_t bytes = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].checked) {
      ++count;
      bytes += sizes[i];
    }
  selectedFiles = std::to_string(count);
  selectedBytes = std::to_string(bytes) + " bytes";
}

void TRestorePage::SetRestoreMode(int index) {
  restoreMode = std::clamp(index, 0, 4);
  // The clamped index is also saved, so the next page opens with it.
  s_.ini.Write(settings::keys::restore::RestoreMode, static_cast<settings::RestoreMode>(restoreMode));
}

// A newly made engine only supplies its ReplaceReadOnly option; nothing is opened. For each
// checked entry the target is examined. An absent target gives Write. A directory, or a read-only
// regular file when ReplaceReadOnly is off, gives Skip. Prompt mode gives Ask. Otherwise
// ShouldReplace compares the stored date with the file's modification time, and its prompt
// callback answers no.
std::vector<TRestorePage::PlannedFile> TRestorePage::PlanRestore() const {
  using Action = PlannedFile::Action;
  archive::TRestoreMod mod(nullptr, {});
  const bool replaceReadOnly = mod.Archiver.Options.ReplaceReadOnly;
  const archive::TArcOverwriteMode mode = OverwriteModeFor(restoreMode);
  std::vector<PlannedFile> plan;
  // Stops at the shorter of files and paths.
  for (std::size_t i = 0; i < files.size() && i < paths.size(); ++i) {
    if (!files[i].checked) continue;
    // Where Extract puts it: its own place, or below edPath without its root.
    const std::string target =
        targetMode == 2 ? platform::FolderJoin(edPath, archive::WithoutRoot(paths[i])) : paths[i];
    struct stat st {};
    Action action = Action::Write;
    // lstat judges a symbolic link itself, not what it points to.
    if (lstat(target.c_str(), &st) == 0) {
      const bool readOnly = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
      if (S_ISDIR(st.st_mode) || (readOnly && !replaceReadOnly))
        action = Action::Skip;
      else if (mode == archive::omPrompt)
        action = Action::Ask;
      else
        action = archive::ShouldReplace(mode, dates[i], platform::TimeTToDos(st.st_mtim.tv_sec), [] { return false; })
                     ? Action::Replace
                     : Action::Skip;
    }
    plan.push_back({target, action});
  }
  return plan;
}

void TRestorePage::Indications(bool on) {
  s_.port.SetBusyCursor(on);
  s_.port.SetActivityLight(on);
  // Timers run opposite to the other indications: off while a restore shows as running.
  s_.port.SetTimers(!on);
  s_.port.SetTrayAnimated(on);
}

void TRestorePage::SetItems(bool enabled) {
  loadEnabled = closeEnabled = enabled;
  // Restore stays disabled while nothing is listed, even when enabled is true.
  restoreEnabled = enabled && !paths.empty();
}

bool TRestorePage::AskPassword() {
  // The dialog holds the archive open while it is shown.
  archive::TRestoreMod mod(&s_.port, s_.deviceLog);
  mod.Archiver.FileName = chosenArchive;
  mod.Archiver.OpenArchive(archive::fmShareDenyWrite);
  // With nothing listed the test rejects every password. On cancel, passwordOK and restorePassword
  // keep their values.
  auto accepted = AskArchivePassword(s_.port, [&](const std::string& typed) {
    return !paths.empty() && mod.Archiver.IsFilePasswordValid(paths.front(), typed);
  });
  mod.Archiver.CloseArchive();
  if (!accepted) return false;
  passwordOK = true;
  restorePassword = *accepted;
  return true;
}

std::optional<std::vector<std::string>> TRestorePage::ReadDeletionRecord() {
  // Returns nullopt without opening anything when no record was listed. The password is asked for
  // only when there are entries to test it on.
  if (!hasDeletionRecord) return std::nullopt;
  if (!passwordOK && !paths.empty() && !AskPassword()) return std::nullopt;
  archive::TRestoreMod mod(&s_.port, s_.deviceLog);
  auto& a = mod.Archiver;
  a.Password = restorePassword;
  a.FileName = chosenArchive;
  a.OpenArchive(archive::fmShareDenyWrite);
  archive::MemoryStream bytes;
  // The record is extracted into memory, not to disk, and decoded from those bytes.
  a.ExtractToStream(std::string(engine::DeletionRecordName), bytes);
  a.CloseArchive();
  const auto& data = bytes.Data();
  return engine::DecodeDeletionRecord(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool TRestorePage::ReadyToRestore() {
  if (targetMode == 2 && Trimmed(edPath).empty()) {
    s_.port.ShowMessage({}, NoTargetPath);
    return false;
  }
  return true;
}

bool TRestorePage::RestoreArchive(std::stop_token stop) {
  if (paths.empty()) return false;
  // The target is checked before the operation is taken, so a missing path never holds the
  // operation.
  if (!ReadyToRestore()) return false;
  engine::Operation operation(engine::Operation::Restore);
  if (!operation.Held()) {
    s_.port.ShowMessage({}, operation.RefusalText());
    return false;
  }
  // Set before the password question so that every exit below can clear them.
  Indications(true);
  if (!passwordOK) {
    bool accepted = false;
    try {
      accepted = AskPassword();
    } catch (...) {
      Indications(false);
      throw;
    }
    // A cancelled dialog ends the restore here, and with it what showed
    // that one was going on.
    if (!accepted) {
      Indications(false);
      return false;
    }
    // An accepted password does not restore in this call. The timer calls RestoreTimer, which,
    // with pendingSnapshot_ cleared, comes back here with passwordOK set, and this call returns
    // false.
    pendingSnapshot_ = false;
    if (s_.window) s_.window->StartRestoreTimer();
    return false;
  }

  SetItems(false);
  // Reset so that the report and the stop state describe this run only.
  lastRun = {};
  restoreStopped = false;
  // Whatever happens in the engine, the page and the scheduler come back.
  auto finish = [this] {
    s_.port.SetTrayAnimated(false);
    SetItems(true);
    s_.port.SetTimers(true);
    s_.port.SetActivityLight(false);
    s_.port.SetBusyCursor(false);
  };
  try {
    archive::TRestoreMod mod(&s_.port, s_.deviceLog);
    auto& a = mod.Archiver;
    a.Password = restorePassword;
    a.FileName = chosenArchive;
    a.OpenArchive(archive::fmShareDenyWrite);
    a.Options.OverwriteMode = OverwriteModeFor(restoreMode);
    a.ExclusionMasks.clear();
    a.FileMasks.clear();
    // The checked lines are taken by their exact stored names. A mask per
    // line would match every entry against every mask, the square of a
    // large archive's size; and masks ignore letter case and read "*" and
    // "?" as wildcards, so they could take files that were not checked.
    std::unordered_set<std::string> chosen;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].checked) chosen.insert(paths[i]);
    if (!chosen.empty()) a.FileMasks = {"*.*"};
    // Captures chosen by reference, which holds because Extract runs inside this scope. Only exact
    // stored names are confirmed.
    a.OnConfirmProcessFile = [&chosen](archive::TArchiveEngine&, const std::string& name, archive::TArcProcessOperation,
                                       bool& confirm) { confirm = chosen.count(name) > 0; };
    Extract(a, stop);
    // This status is replaced just below by "Restore Complete." under the same condition.
    if (RestoreComplete()) s_.port.SetStatus("Files extracted successfully");
  } catch (...) {
    finish();
    throw;
  }
  if (RestoreComplete()) {
    s_.port.SetStatus("Restore Complete.");
  } else {
    const std::size_t missing = lastRun.failed.size();
    // A stop with one failure reads "Restore stopped: 1 file was not restored.". Incomplete with
    // no failures can only come from a damaged archive.
    s_.port.SetStatus(restoreStopped ? "Restore stopped: " + std::to_string(missing) +
                                           (missing == 1 ? " file was" : " files were") + " not restored."
                      : missing ? "Restore incomplete: " + std::to_string(missing) +
                                      (missing == 1 ? " file was" : " files were") + " not restored."
                                : std::string("Restore incomplete: the archive is damaged."));
    s_.port.ShowMessage({}, IncompleteText(lastRun, archiveDamaged));
  }
  s_.port.SetProgress(0);
  finish();
  return true;
}

bool TRestorePage::RestoreTimer(std::stop_token stop) {
  if (pendingSnapshot_) {
    // Cleared before the call, so that the next tick goes to RestoreArchive unless the snapshot
    // path sets it again.
    pendingSnapshot_ = false;
    return RestoreSnapshotFromArchive();
  }
  return RestoreArchive(std::move(stop));
}

void TRestorePage::CloseArchive() {
  snapshotEnabled = false;
  chosenArchive.clear();
  files.clear();
  title.clear();
  totalBytes = selectedBytes = std::string("0 bytes");
  totalFiles = selectedFiles = std::string("0");
  restoreEnabled = closeEnabled = false;
  // Nothing listed is left to restore, also for a restore timer still set.
  paths.clear();
  sizes.clear();
  dates.clear();
  snapshotPath.clear();
  // targetMode 0 marks that nothing is listed, and with paths empty RestoreArchive returns at
  // once.
  targetMode = 0;
  passwordOK = false;
  pendingSnapshot_ = false;
}

bool TRestorePage::HandOnSnapshot(const std::string& snapshotFile) {
  const std::string folder = FolderOfPath(snapshotFile);
  // The launcher is made in the snapshot file's folder and then opened there. With no snapshot
  // service this fails, and the message is held back only when the launcher reports that the user
  // cancelled.
  bool ok = s_.snapshots && s_.snapshots->CreateLauncher(folder, snapshotFile) && s_.snapshots->OpenLauncher(folder);
  if (!ok && !(s_.snapshots && s_.snapshots->LastCancelled())) s_.port.ShowMessage({}, SnapshotFailed);
  return ok;
}

bool TRestorePage::RestoreSnapshotFromArchive() {
  if (snapshotPath.empty()) return false;
  if (!ReadyToRestore()) return false;
  // Unlike RestoreArchive, an accepted password sets pendingSnapshot_, so the timer's call comes
  // back here rather than to a full restore.
  if (!passwordOK) {
    if (!AskPassword()) return false;
    // The user asked for the snapshot; the timer carries on with it.
    pendingSnapshot_ = true;
    if (s_.window) s_.window->StartRestoreTimer();
    return false;
  }
  BusyCursor busy(s_.port);

  archive::TRestoreMod mod(&s_.port, s_.deviceLog);
  auto& a = mod.Archiver;
  a.Password = restorePassword;
  a.Options.OverwriteMode = archive::omAlways;
  s_.port.ShowMessage({}, snapshotPath);
  a.ExclusionMasks.clear();
  // Only the entry named snapshotPath is confirmed and always overwritten, and no stop token is
  // passed.
  a.FileMasks = {snapshotPath};
  const std::string wanted = snapshotPath;
  a.OnConfirmProcessFile = [&wanted](archive::TArchiveEngine&, const std::string& name, archive::TArcProcessOperation,
                                     bool& confirm) { confirm = name == wanted; };
  a.FileName = chosenArchive;
  a.OpenArchive(archive::fmShareDenyWrite);
  Extract(a, {});

  std::string file = snapshotPath;
  // Recomputes where Extract put the file, by the same rule PlanRestore uses for its targets.
  if (targetMode == 2) file = platform::FolderJoin(edPath, archive::WithoutRoot(snapshotPath));
  s_.port.ShowMessage({}, file);
  s_.port.SetStatus("System Snapshot File Extracted.");
  s_.port.SetProgress(0);
  // Returns true once the file is extracted, whatever HandOnSnapshot gives; its failure is told by
  // its own message.
  HandOnSnapshot(file);
  return true;
}

bool TRestorePage::ShowSnapshotTab() {
  if (!s_.snapshots || !s_.snapshots->Available()) {
    s_.port.ShowMessage({}, OnlyOnXp);
    return false;
  }
  snapshotFiles.clear();
  std::error_code ec;
  // Lists regular files in workingFolder's "System State backups" folder whose names end in ".bkf"
  // in any letter case, sorted by name. A missing folder sets ec and gives an empty list instead
  // of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(s_.workingFolder + "System State backups", ec)) {
    std::string name = entry.path().filename().string();
    if (EndsWith(platform::AsciiLower(name), ".bkf") && entry.is_regular_file(ec)) snapshotFiles.push_back(name);
  }
  std::sort(snapshotFiles.begin(), snapshotFiles.end());
  restoreSnapshotEnabled = !snapshotFiles.empty();
  return true;
}

bool TRestorePage::RestoreKeptSnapshot(const std::string& name) {
  if (name.empty()) return false;
  // The launcher's question is used when it gives one, else SnapshotWarning; any answer but Yes
  // stops before anything runs.
  const std::string question = s_.snapshots ? s_.snapshots->Question() : std::string();
  if (s_.port.Ask({}, question.empty() ? SnapshotWarning : question, platform::Buttons::YesNo) != platform::Answer::Yes)
    return false;
  BusyCursor busy(s_.port);
  return HandOnSnapshot(s_.workingFolder + "System State backups/" + name);
}

// Not the table's "": without a backup folder the open dialog has always started at c:\.
std::string TRestorePage::OpenDialogFolder() const { return s_.ini.Read(settings::keys::BackupPath, "c:\\"); }

}  // namespace restore
