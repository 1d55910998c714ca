/*
 * Checks and shows the entries of the settings file for the settings commands. LookUp finds a
 * key's row in the key table, which CheckSetting uses for the value's type and CheckAllowedValue
 * for its range. DumpSettings prints every entry with passwords masked and, on request, each key's
 * meaning. RestoreSettingsBackup runs the program's start-up with the offer to put the backup copy
 * of the settings in place.
 */
#include "cli/SettingsCommands.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "cli/TerminalPort.h"
#include "engine/ProgramCore.h"
#include "platform/DateTime.h"
#include "settings/IniDocument.h"
#include "settings/KeyTable.h"

namespace cli {

std::string ShownValue(std::string_view key, const std::string& value) {
  // Only a Password key with a non-empty value is masked, so an unset password still shows as
  // empty.
  if (settings::SameText(key, "Password") && !value.empty()) return "********";
  return value;
}

void HideSettingSecrets(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    // Example: "settings set Main Password secret" gives the positionals Main, Password and
    // secret, and secret is overwritten in place as xxxxxx.
    if (std::string_view(argv[i]) != "settings" || std::string_view(argv[i + 1]) != "set") continue;
    // The positionals after "set": section, key, value.
    std::vector<char*> positionals;
    for (int j = i + 2; j < argc; ++j)
      if (argv[j][0] != '-') positionals.push_back(argv[j]);
    if (positionals.size() >= 3 && settings::SameText(positionals[1], "Password"))
      std::fill(positionals[2], positionals[2] + std::strlen(positionals[2]), 'x');
    // Only the first "settings set" pair on the command line is looked at.
    return;
  }
}

namespace {

// The table's row for a key; the numbered exclusion masks share the row of
// the first.
const settings::KeyInfo* LookUp(std::string_view section, std::string_view key) {
  const settings::KeyInfo* info = settings::FindKey(section, key);
  // A key in the exclusion-files section that parses as a non-negative integer, such as 7, falls
  // back to the row for key 0.
  if (!info && settings::SameText(section, settings::sections::ExcludeFiles) &&
      settings::ParseIniInteger(key).value_or(-1) >= 0)
    info = settings::FindKey(section, "0");
  return info;
}

std::string AllowedText(const settings::AllowedRange& r) {
  // Example: min 0 and max 1 give "0 or 1"; min 1 and max 31 give "1-31".
  if (r.max == r.min + 1) return std::to_string(r.min) + " or " + std::to_string(r.max);
  return std::to_string(r.min) + "-" + std::to_string(r.max);
}

}  // namespace

void DumpSettings(settings::TSECURITYINI& ini, std::ostream& out, bool describe) {
  bool first = true;
  for (const auto& section : ini.ReadSections()) {
    // A blank line separates sections, with none before the first.
    if (!first) out << '\n';
    first = false;
    out << '[' << section << "]\n";
    for (const auto& key : ini.ReadSection(section)) {
      out << key << '=' << ShownValue(key, ini.ReadString(section, key, ""));
      if (describe) {
        if (const auto* info = LookUp(section, key)) {
          out << "  ; " << info->meaning;
          if (auto range = settings::AllowedValues(*info)) out << "; allowed: " << AllowedText(*range);
        } else {
          out << "  ; not a setting this program reads";
        }
      }
      out << '\n';
    }
  }
}

int RestoreSettingsBackup(std::optional<bool> fixed, std::ostream& out) {
  TerminalPort port(fixed, &out);
  engine::TProgramCore core(port, {});
  // Set before Start, since Start is where a damaged file shows up as ESettingsDamaged.
  core.OfferSettingsBackup(true);
  try {
    core.Start();
  } catch (const settings::ESettingsDamaged& e) {
    // Without a usable copy the message says why nothing could be done.
    if (e.Damage().copy != settings::SettingsDamage::Copy::Usable) throw;
    throw std::runtime_error("the settings file " + e.Damage().fileName + " was left as it is");
  }
  // A start that did not throw and restored nothing means the file was readable as it was.
  if (!core.SettingsRestored())
    out << "The settings file " << core.SettingsFileName() << " reads well; there is nothing to bring back.\n";
  core.Shutdown();
  return 0;
}

std::string DamageAdvice(const settings::SettingsDamage& damage) {
  if (damage.copy == settings::SettingsDamage::Copy::Usable)
    return "To go back to that copy, run: tallowick-cli settings restore-backup";
  return "To start again with the first-run settings, move the damaged file away.";
}

std::string CheckSetting(std::string_view section, std::string_view key, std::string_view value) {
  const settings::KeyInfo* info = LookUp(section, key);
  // An unknown key is refused before its value is looked at.
  if (!info) return "there is no setting " + std::string(key) + " in section " + std::string(section);
  switch (info->type) {
    case settings::KeyType::Integer:
      if (!settings::ParseIniInteger(value)) return "expected a whole number";
      break;
    case settings::KeyType::Flag:
      if (value != "0" && value != "1") return "expected 1 or 0";
      break;
    case settings::KeyType::Date:
      if (!platform::ParseDate(value)) return "expected a date as dd/mm/yyyy";
      break;
    case settings::KeyType::Time:
      if (!platform::ParseTime(value)) return "expected a time as hh:nn:ss";
      break;
    case settings::KeyType::Text:
      break;
  }
  return {};
}

std::string CheckAllowedValue(std::string_view section, std::string_view key, std::string_view value) {
  const settings::KeyInfo* info = LookUp(section, key);
  if (!info) return {};
  auto range = settings::AllowedValues(*info);
  auto number = settings::ParseIniInteger(value);
  // Text that is not a number, or a key with no range, passes here; CheckSetting judges the type.
  if (!range || !number || (*number >= range->min && *number <= range->max)) return {};
  return std::string(value) + " is not allowed; " + std::string(key) + " takes " + AllowedText(*range) + " (" +
         std::string(info->meaning) + ")";
}

}  // namespace cli
