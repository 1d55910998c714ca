#include "restore/RepairForm.h"

#include <sys/stat.h>

#include <optional>

#include "archive/ArchiverModules.h"
#include "platform/UserPort.h"
#include "restore/ArchivePassword.h"
#include "restore/RestorePage.h"
#include "settings/SecurityIni.h"

namespace restore {
namespace {

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::uint64_t(st.st_size);
}

}  // namespace

TRepairForm::TRepairForm(platform::UserPort& port, settings::TSECURITYINI& ini,
                         std::function<void(const std::string&)> deviceLog, RestoreWindow* window)
    : port_(port), ini_(ini), deviceLog_(std::move(deviceLog)), window_(window) {}

std::string TRepairForm::OpenDialogFolder() const { return ini_.ReadString("Main", "BackupPath", "c:\\"); }

bool TRepairForm::ChooseArchive(const std::string& picked) {
  if (!IsArchiveName(picked)) {
    port_.ShowMessage({}, TRestorePage::NotAnArchive);
    return false;
  }
  repairEnabled = true;
  foldernameEdit = picked;
  return true;
}

bool TRepairForm::Repair() {
  BusyCursor busy(window_);

  const auto before = FileSize(foldernameEdit);
  archive::TRestoreMod mod(&port_, deviceLog_);
  auto& a = mod.Archiver;
  a.FileName = foldernameEdit;
  a.OpenArchive(archive::fmShareDenyWrite);

  std::string password = ini_.ReadString("Main", "Password", "");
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
      if (!accepted) return false;
      password = *accepted;
    }
  }
  a.Password = password;
  a.CloseArchive();
  a.RepairArchive({});

  port_.ShowMessage({}, FileSize(foldernameEdit) == before ? NoErrors : Repaired);
  return true;
}

}  // namespace restore
