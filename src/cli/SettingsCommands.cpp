#include "cli/SettingsCommands.h"

#include <ostream>

#include "platform/DateTime.h"
#include "settings/IniDocument.h"
#include "settings/KeyTable.h"

namespace cli {

std::string ShownValue(std::string_view key, const std::string& value) {
  if (settings::SameText(key, "Password") && !value.empty()) return "********";
  return value;
}

void DumpSettings(settings::TSECURITYINI& ini, std::ostream& out) {
  bool first = true;
  for (const auto& section : ini.ReadSections()) {
    if (!first) out << '\n';
    first = false;
    out << '[' << section << "]\n";
    for (const auto& key : ini.ReadSection(section))
      out << key << '=' << ShownValue(key, ini.ReadString(section, key, "")) << '\n';
  }
}

std::string CheckSetting(std::string_view section, std::string_view key, std::string_view value) {
  const settings::KeyInfo* info = settings::FindKey(section, key);
  if (!info && settings::SameText(section, settings::sections::ExcludeFiles) &&
      settings::ParseIniInteger(key).value_or(-1) >= 0)
    info = settings::FindKey(section, "0");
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

}  // namespace cli
