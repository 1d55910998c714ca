/*
 * Drives the archive repair dialog. ChooseArchive accepts only a name that IsArchiveName approves,
 * then enables repair. Repair takes the engine's repair operation, checks that the stored password
 * (or one the user types) opens the first entry, and has the archiver rebuild the archive. When
 * the report lists nothing, the result is told by comparing the file size before and after.
 * Otherwise every damaged and lost entry is named, and each also goes to the device log when one
 * was given. lastReport keeps the report after Repair returns.
 */
#include "restore/RepairForm.h"

#include <sys/stat.h>

#include <optional>

#include "archive/ArchiverModules.h"
#include "engine/Operation.h"
#include "platform/UserPort.h"
#include "restore/ArchivePassword.h"
#include "restore/RestorePage.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace restore {
namespace {

// Gives the size in bytes from stat, or nullopt when the path cannot be stat'ed. Repair compares
// two of these, so a file that fails both times counts as unchanged.
std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::uint64_t(st.st_size);
}

}  // namespace

// Adds a note when the directory had to be rebuilt by a scan, then one indented line per damaged
// entry and per lost entry, such as "  docs/a.txt (its reason)". The text is empty only when none
// of the three parts applies, and Repair takes that as nothing lost.
std::string RepairDetails(const archive::TArcRepairReport& report) {
  std::string text;
  if (report.directoryRebuilt)
    text +=
        "The archive's directory was missing: its entries were found by a scan, and files stored after the damage "
        "may be missing.\n";
  if (!report.damaged.empty()) {
    text += "These files were damaged; what could be read of them is kept under a name ending in \"" +
            std::string(archive::DamagedSuffix) + "\":\n";
    for (const auto& d : report.damaged) text += "  " + d.name + " (" + d.reason + ")\n";
  }
  if (!report.lost.empty()) {
    text += "These files could not be read at all and were left out:\n";
    for (const auto& l : report.lost) text += "  " + l.name + " (" + l.reason + ")\n";
  }
  return text;
}

TRepairForm::TRepairForm(platform::UserPort& port, settings::TSECURITYINI& ini,
                         std::function<void(const std::string&)> deviceLog)
    : port_(port), ini_(ini), deviceLog_(std::move(deviceLog)) {}

// As on the restore page, c:\ when no backup folder is set.
std::string TRepairForm::OpenDialogFolder() const { return ini_.Read(settings::keys::BackupPath, "c:\\"); }

bool TRepairForm::ChooseArchive(const std::string& picked) {
  // On refusal nothing changes, so repairEnabled and foldernameEdit keep their earlier values.
  if (!IsArchiveName(picked)) {
    port_.ShowMessage({}, TRestorePage::NotAnArchive);
    return false;
  }
  repairEnabled = true;
  foldernameEdit = picked;
  return true;
}

bool TRepairForm::Repair(std::stop_token stop) {
  engine::Operation operation(engine::Operation::Repair);
  // When the operation is not held, the user is shown why, and nothing is opened or repaired.
  if (!operation.Held()) {
    port_.ShowMessage({}, operation.RefusalText());
    return false;
  }
  // The busy cursor stays on until Repair returns, on every path, including the password dialog
  // and exceptions.
  BusyCursor busy(port_);

  // Taken before the archive is opened, so the later comparison reflects only what RepairArchive
  // changed.
  const auto before = FileSize(foldernameEdit);
  archive::TRestoreMod mod(&port_, deviceLog_);
  auto& a = mod.Archiver;
  a.FileName = foldernameEdit;
  a.OpenArchive(archive::fmShareDenyWrite);

  std::string password = ini_.Read(settings::keys::Password);
  archive::TArcArchiveItem first;
  // An archive without a file entry has no password to test; it is rebuilt
  // as it stands.
  if (a.FindFirst("*.*", first, 0x2F)) {
    const std::string name = first.StoredPath + first.FileName;
    port_.ShowMessage({}, name);
    if (!a.IsFilePasswordValid(name, password)) {
      // An accepted password serves this repair at once.
      auto accepted =
          AskArchivePassword(port_, [&](const std::string& typed) { return a.IsFilePasswordValid(name, typed); });
      // A cancelled dialog returns false before RepairArchive, so the archive is not rebuilt.
      if (!accepted) return false;
      password = *accepted;
    }
  }
  // Password is set before closing; the open archive served only to test the password on the first
  // entry.
  a.Password = password;
  a.CloseArchive();
  a.StopToken = stop;
  lastReport = a.RepairArchive({});

  const std::string details = RepairDetails(lastReport);
  if (details.empty()) {
    // With nothing listed, an unchanged size means NoErrors. A missing file both times also counts
    // as unchanged. Any change in size means Repaired.
    port_.ShowMessage({}, FileSize(foldernameEdit) == before ? NoErrors : Repaired);
  } else {
    // Said whatever the size: an archive can lose an entry and still come
    // back the same size.
    port_.ShowMessage({}, std::string(Repaired) + "\n\n" + details);
    if (deviceLog_)
      for (const auto& d : lastReport.damaged) deviceLog_("Repair: damaged, kept as " + d.keptAs + " : " + d.name);
    if (deviceLog_)
      for (const auto& l : lastReport.lost) deviceLog_("Repair: left out : " + l.name);
  }
  // A non-empty original names where the archive as it was before the repair is kept, and it is
  // reported whether or not anything was lost.
  if (!lastReport.original.empty()) {
    port_.SetStatus("The archive as it was before the repair is kept as " + lastReport.original);
    if (deviceLog_) deviceLog_("Repair: the archive as it was is kept as " + lastReport.original);
  }
  return true;
}

}  // namespace restore
