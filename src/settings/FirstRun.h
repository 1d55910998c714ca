#pragma once
// The settings a first start writes, and opening the program's settings file.

#include <memory>
#include <string>

#include "settings/SecurityIni.h"

namespace settings {

struct FirstRunContext {
  std::string workingFolder;  // ends in a separator
  std::string backupFolder;   // where archives go until the user chooses; ends in a separator
  std::string fontsFolder;    // the demonstration monitor's folder, no trailing separator
};

// The folders a first start points the settings at on this machine. The
// backup folder is the working folder's "Backups/" (created here), so a
// backup with the defaults succeeds without the user making any folder.
FirstRunContext MakeFirstRunContext(const std::string& workingFolder);

// Writes the first-run defaults in their order and saves the file once.
void WriteFirstRunDefaults(TSECURITYINI& ini, const FirstRunContext& context);

inline constexpr const char* SettingsFileBaseName = "tallowickbackup.ini";

// Opens the settings file of the working folder, writing the first-run
// defaults when it does not exist yet. Throws ESettingsDamaged, writing
// nothing, when it exists but does not read back.
struct OpenedSettings {
  std::unique_ptr<TSECURITYINI> ini;
  bool firstRun = false;
};
OpenedSettings OpenProgramSettings(const std::string& workingFolder);

}  // namespace settings
