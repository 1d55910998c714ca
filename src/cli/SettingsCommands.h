#pragma once
// "tallowick-cli settings ...": show and change the settings file.

#include <iosfwd>
#include <optional>
#include <string>

#include "settings/SecurityIni.h"
#include "settings/SettingsDamage.h"

namespace cli {

// Every section and key in file order, as "[Section]" and "Key=Value"
// lines; passwords are masked. describe adds each key's meaning and the
// values it may take after it, as an ini comment.
void DumpSettings(settings::TSECURITYINI& ini, std::ostream& out, bool describe = false);

// The text a front end may show for a stored value.
std::string ShownValue(std::string_view key, const std::string& value);

// Checks a new value against the key table: a known key, and text that its
// readers will convert. Empty when the value may be written, else why not.
std::string CheckSetting(std::string_view section, std::string_view key, std::string_view value);

// Checks a whole number against the values the key table allows for the
// key. Empty when it is allowed (or the key has no such limit), else why not.
std::string CheckAllowedValue(std::string_view section, std::string_view key, std::string_view value);

// "settings restore-backup": the program's start-up, offering to put the
// copy of the last settings that read well in place of a damaged settings
// file; fixed answers the question as --yes/--no do.
int RestoreSettingsBackup(std::optional<bool> fixed, std::ostream& out);

// What to do about a damaged settings file from the terminal.
std::string DamageAdvice(const settings::SettingsDamage& damage);

// Wipes the value of "settings set SECTION Password VALUE" from the
// process's argument memory, so it does not show in process listings.
void HideSettingSecrets(int argc, char** argv);

}  // namespace cli
