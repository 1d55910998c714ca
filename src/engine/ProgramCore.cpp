#include "engine/ProgramCore.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "disc/IsoFiles.h"
#include "engine/BackupRun.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/FirstRun.h"
#include "settings/KeyTable.h"
#include "settings/SettingsDamage.h"

namespace engine {
namespace {

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

TProgramCore::TProgramCore(platform::UserPort& port, std::vector<std::string> arguments, Hooks hooks)
    : port_(port), arguments_(std::move(arguments)), hooks_(std::move(hooks)) {
  // An archive on a disc (its image, or the virtual writer's disc) is read
  // where it lies, whoever opens it: the restore page, the catalog.
  disc::UseDiscImagePaths();
}

TProgramCore::~TProgramCore() {
  if (started_) Shutdown();
}

std::string TProgramCore::TempWorkFolder() { return platform::UserTempFolder() + "TallowickBackup/"; }

void TProgramCore::Start() {
  openedFromTray_ = false;
  // The folder must exist before the first-run defaults are written into it.
  working_ = platform::EnsureWorkingFolder();
  lock_ = std::make_unique<platform::InstanceLock>(working_);
  if (!lock_->Owns())
    throw std::runtime_error(lock_->Error().empty() ? platform::InstanceLock::AlreadyRunningMessage(working_)
                                                    : lock_->Error());

  // Before anything is written: a damaged settings file is neither read as
  // empty nor written over, not even by the first-run defaults.
  settingsRestored_ = false;
  try {
    if (auto damage = settings::CheckSettingsFile(SettingsFileName())) {
      if (!offerSettingsBackup_ || !settings::OfferSettingsBackup(port_, *damage))
        throw settings::ESettingsDamaged(std::move(*damage));
      settingsRestored_ = true;
    }
  } catch (...) {
    lock_.reset();  // so that a front end may start again once the file is put right
    throw;
  }
  auto opened = settings::OpenProgramSettings(working_);
  settings_ = std::move(opened.ini);
  firstRun_ = opened.firstRun;
  tipShown_ = false;

  // The catalog folders are made together, once: an existing "catalog"
  // means they were, even if one has gone since.
  const std::string catalog = working_ + "catalog";
  if (!platform::IsFolder(catalog)) {
    for (const char* sub :
         {"catalog", "catalog/files", "catalog/filelists", "catalog/process", "catalog/errors", "System State backups"})
      platform::ForceDirectories(working_ + sub);
    platform::WriteFileAtomic(Catalog().Index(), "");
  }
  port_.SetStatus("Welcome to Tallowick Backup!");

  if (!deviceLog_.Load(Catalog().DeviceLog())) {
    deviceLog_.Reinitialise();
    try {
      deviceLog_.Save(Catalog().DeviceLog());
    } catch (const std::system_error&) {
      // Saved again at shutdown; a log that cannot be written is no reason not to start.
    }
  }
  deviceLog_.Append(StartStopRule);
  deviceLog_.Append("Tallowick Backup! Started at : " + platform::DateTimeStamp());
  started_ = true;

  std::string drive = settings_->Read(settings::keys::Drive);
  deviceLog_.Append(drive.empty() ? "No Writer Assigned Yet." : ">>> SELECTING " + drive);
  if (hooks_.selectDrive) hooks_.selectDrive(drive);

  // Exactly ".HKN" at the end, in capitals, names an archive to restore.
  for (const auto& a : arguments_)
    if (a.size() >= 4 && a.compare(a.size() - 4, 4, ".HKN") == 0) startedWithArchive_ = true;
  if (!startedWithArchive_ && settings_->Read(settings::keys::Backupto) == settings::Destination::Disc)
    Call(hooks_.probeDrive);

  for (auto view : {platform::View::Schedule, platform::View::Monitors, platform::View::Assistant,
                    platform::View::NextBackup})
    port_.Refresh(view);
  port_.SetTimers(true);
}

TProgramCore::Indicators TProgramCore::GetIndicators() {
  Indicators i;
  i.serverRed = settings_->Read(settings::keys::networkserver::Enabled);
  i.server = i.serverRed ? "This Computer is a Backup Server" : "This Computer is not a Backup Server";
  i.email = settings_->Read(settings::keys::BackupEmail) ? "Enabled" : "Disabled";
  i.systemState = settings_->Read(settings::keys::systemstate::BackupSystemState) ? "Enabled" : "Disabled";
  return i;
}

bool TProgramCore::AskForInterruptedBackup() {
  if (openedFromTray_ || startedWithArchive_) return false;
  if (!settings_->Read(settings::keys::Backingup)) return false;
  std::string question = "Your last backup did not complete successfully. Do you want to do the backup now?";
  // What the interrupted run left is named, so it is neither mistaken for a
  // good archive nor thrown away: its complete files can still be had.
  const auto partial = PartialArchives(settings_->Read(settings::keys::BackupPath));
  if (!partial.empty()) {
    question +=
        "\n\nThe interrupted run left a partial archive; the files it holds whole can still be restored or "
        "repaired:";
    for (const auto& file : partial) question += "\n  " + file;
  }
  return port_.Ask("Warning!", question, platform::Buttons::OkCancel) == platform::Answer::Ok;
}

void TProgramCore::Shutdown() {
  if (!started_) return;
  started_ = false;
  auto guarded = [](const std::function<void()>& f) {
    try {
      if (f) f();
    } catch (...) {
      // Shutting down goes on whatever one step did.
    }
  };
  guarded(hooks_.freeModules);
  guarded([this] { port_.SetTimers(false); });
  guarded([this] { settings_->UpdateFile(); });
  guarded([] {
    std::error_code ec;
    std::filesystem::remove_all(TempWorkFolder(), ec);
  });
  deviceLog_.Append(StartStopRule);
  deviceLog_.Append("Tallowick Backup Shutdown at : " + platform::DateTimeStamp());
  try {
    deviceLog_.Save(Catalog().DeviceLog());
  } catch (const std::system_error&) {
  }
  settings_.reset();
  lock_.reset();
}

}  // namespace engine
