#pragma once
// What the program does from its start until it is ready, and from "Exit"
// until it ends, without any window: the working folder, the settings, the
// catalog folders, the device log and its start and shutdown lines. The
// desktop program and every command-line command that acts as the program
// run these same sequences. The window's side goes through the port's
// activity methods; the writer's steps are Hooks that do nothing until a
// disc module is plugged in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Catalog.h"
#include "engine/DeviceLog.h"
#include "platform/InstanceLock.h"
#include "settings/SecurityIni.h"

namespace platform {
class UserPort;
}

namespace engine {

class TProgramCore {
 public:
  struct Hooks {
    // The burner controller: select the configured writer (empty: none).
    std::function<void(const std::string& drive)> selectDrive;
    // The drive's state at start when discs are the destination.
    std::function<void()> probeDrive;
    // On shutdown: let go of the writer module.
    std::function<void()> freeModules;
  };

  // The indicators the main window shows after start-up.
  struct Indicators {
    std::string server;  // "This Computer is a Backup Server" or "... is not a Backup Server"
    bool serverRed = false;
    std::string email;        // "Enabled" / "Disabled"
    std::string systemState;  // "Enabled" / "Disabled"
  };

  TProgramCore(platform::UserPort& port, std::vector<std::string> arguments, Hooks hooks = {});
  ~TProgramCore();
  TProgramCore(const TProgramCore&) = delete;
  TProgramCore& operator=(const TProgramCore&) = delete;

  // The start-up sequence. Throws std::runtime_error with the
  // already-running message when another instance owns the working folder,
  // and settings::ESettingsDamaged, having written nothing, when the
  // settings file does not read back (and was not brought back from its
  // copy, see OfferSettingsBackup).
  void Start();
  // Whether Start, on a damaged settings file, asks through the port to go
  // back to the copy of the last settings that read well (the desktop
  // program and "settings restore-backup"), or only refuses.
  void OfferSettingsBackup(bool offer) { offerSettingsBackup_ = offer; }
  // Start put the copy back in place of a damaged settings file.
  bool SettingsRestored() const { return settingsRestored_; }
  // The shutdown sequence; every step that can fail is guarded, and the
  // device log is saved whatever happened before. Called by the destructor
  // when it was not called.
  void Shutdown();

  // Whether to run a backup now because the last one did not complete:
  // asked only when the window was not opened from the tray and no archive
  // was named at start.
  bool AskForInterruptedBackup();

  const std::string& WorkingFolder() const { return working_; }
  std::string SettingsFileName() const { return working_ + "tallowickbackup.ini"; }
  std::string HelpFileName() const { return working_ + "tallowickbackup.chm"; }
  CatalogPaths Catalog() const { return {working_}; }
  settings::TSECURITYINI& Settings() { return *settings_; }
  TDeviceLog& DeviceLog() { return deviceLog_; }
  bool FirstRun() const { return firstRun_; }
  bool StartedWithArchive() const { return startedWithArchive_; }
  void SetOpenedFromTray() { openedFromTray_ = true; }
  Indicators GetIndicators();
  // The run's temporary work folder.
  static std::string TempWorkFolder();

 private:
  platform::UserPort& port_;
  std::vector<std::string> arguments_;
  Hooks hooks_;
  std::string working_;
  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<settings::TSECURITYINI> settings_;
  TDeviceLog deviceLog_;
  bool firstRun_ = false;
  bool startedWithArchive_ = false;
  bool openedFromTray_ = false;
  bool tipShown_ = false;
  bool started_ = false;
  bool offerSettingsBackup_ = false;
  bool settingsRestored_ = false;
};

// The line of asterisks in front of every start and shutdown line.
inline const std::string StartStopRule(48, '*');

}  // namespace engine
