/*
 * Checks whether a settings file's text has the shape the program writes and, when it does not,
 * records why and what state its ".bak" copy is in. FindDamage is the one test used on both the
 * file and its copy. DescribeDamage adds the copy's state, and DamageMessage turns that record
 * into text for the user. RestoreSettingsBackup reads and checks both files again before it writes
 * anything, and OfferSettingsBackup asks the user before calling it.
 */
#include "settings/SettingsDamage.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/IniDocument.h"

namespace settings {
namespace {

// What SealText makes: Base64 letters in whole groups of four, "!" for padding.
bool IsSealedText(std::string_view s) {
  // A length that is not a multiple of four fails at once, for example "abc". Empty text passes,
  // because 0 % 4 is 0 and the loop then has nothing to reject.
  if (s.size() % 4 != 0) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
          c == '!'))
      return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return true;
  // Any stat failure other than a missing entry, such as a denied permission, is thrown. A file
  // that cannot be checked is never taken as absent.
  if (errno == ENOENT) return false;
  throw std::system_error(errno, std::generic_category(), "cannot read " + path);
}

}  // namespace

std::optional<std::string> FindDamage(std::string_view text) {
  // Also keeps text.back() below from running on empty text.
  if (text.empty()) return "the file is empty";
  const auto lines = platform::SplitLines(text);
  const bool ended = text.back() == '\n' || text.back() == '\r';
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every line the program writes ends in CR LF; a last line without its
    // line end was cut short.
    if (i + 1 == lines.size() && !ended) return "the file ends inside line " + std::to_string(i + 1);
    std::string_view line = TrimBlanks(lines[i]);
    bool good = line.empty();
    if (!good && line.front() == '[') {
      // "[]" passes, because its empty name is sealed text. inSection is set even for a bad
      // header, but a bad header returns just below.
      good = line.size() >= 2 && line.back() == ']' && IsSealedText(TrimBlanks(line.substr(1, line.size() - 2)));
      inSection = true;
    } else if (!good) {
      auto eq = line.find('=');
      // The split is at the first "=", which works because sealed text pads with "!" and never
      // contains "=". A key line before any section fails.
      good = inSection && eq != std::string_view::npos && IsSealedText(TrimBlanks(line.substr(0, eq))) &&
             IsSealedText(TrimBlanks(line.substr(eq + 1)));
    }
    // Line numbers in the reasons count from 1.
    if (!good) return "line " + std::to_string(i + 1) + " cannot be read";
  }
  return std::nullopt;
}

SettingsDamage DescribeDamage(const std::string& fileName, std::string reason) {
  SettingsDamage d;
  d.fileName = fileName;
  d.reason = std::move(reason);
  // copy stays Missing when the backup does not exist.
  d.backupName = BackupFileName(fileName);
  try {
    if (Exists(d.backupName)) {
      auto why = FindDamage(platform::ReadFileText(d.backupName));
      d.copy = why ? SettingsDamage::Copy::Damaged : SettingsDamage::Copy::Usable;
      if (why) d.copyReason = *why;
    }
  } catch (const std::system_error& e) {
    d.copy = SettingsDamage::Copy::Damaged;
    d.copyReason = e.what();
  }
  return d;
}

std::optional<SettingsDamage> CheckSettingsFile(const std::string& fileName) {
  // A missing file is not damage. A failing stat or read throws std::system_error.
  if (!Exists(fileName)) return std::nullopt;
  auto why = FindDamage(platform::ReadFileText(fileName));
  if (!why) return std::nullopt;
  return DescribeDamage(fileName, std::move(*why));
}

std::string DamageMessage(const SettingsDamage& d) {
  std::string text =
      "The settings file " + d.fileName + " is damaged (" + d.reason + ") and was not read; it is left as it is. ";
  switch (d.copy) {
    case SettingsDamage::Copy::Usable:
      return text + "The copy of the last settings that read well is " + d.backupName + ".";
    case SettingsDamage::Copy::Damaged:
      return text + "Its copy " + d.backupName + " cannot be used either (" + d.copyReason + ").";
    case SettingsDamage::Copy::Missing:
      // Missing falls through to the last return, which also covers any value outside the enum.
      break;
  }
  return text + "There is no copy of earlier settings: " + d.backupName + " does not exist.";
}

std::string KeepAsideName(const std::string& fileName) {
  std::string name = fileName + ".damaged";
  // Takes the first free name: ".damaged", then ".damaged.1", ".damaged.2" and so on.
  for (int n = 1; Exists(name); ++n) name = fileName + ".damaged." + std::to_string(n);
  return name;
}

std::optional<std::string> RestoreSettingsBackup(const std::string& fileName) {
  // Read and checked again because the file may have changed since CheckSettingsFile looked at it.
  const std::string damaged = platform::ReadFileText(fileName);
  auto why = FindDamage(damaged);
  if (!why) return std::nullopt;
  SettingsDamage d = DescribeDamage(fileName, std::move(*why));
  // Throws before any file is written.
  if (d.copy != SettingsDamage::Copy::Usable) throw ESettingsDamaged(d);
  const std::string copy = platform::ReadFileText(d.backupName);
  // The damaged file first, so that whatever happens next nothing is lost.
  const std::string aside = KeepAsideName(fileName);
  platform::WriteFileAtomic(aside, damaged, SettingsFileMode);
  // The backup was read before the aside file was written, so a failed read of it changes nothing.
  platform::WriteFileAtomic(fileName, copy, SettingsFileMode);
  return aside;
}

bool OfferSettingsBackup(platform::UserPort& port, const SettingsDamage& damage) {
  if (damage.copy != SettingsDamage::Copy::Usable) return false;
  // Computed only for the question. RestoreSettingsBackup picks the name again, and the message
  // reports the name it actually used.
  const std::string aside = KeepAsideName(damage.fileName);
  if (port.Ask("Warning!",
               DamageMessage(damage) + "\n\nGo back to that copy? The damaged file will be kept as " + aside + ".",
               platform::Buttons::YesNo) != platform::Answer::Yes)
    return false;
  // When the file reads well by now, nothing is shown, but the result is still true.
  if (auto kept = RestoreSettingsBackup(damage.fileName))
    port.ShowMessage("", "The settings were brought back from " + damage.backupName +
                             ". The damaged file was kept as " + *kept + ".");
  return true;
}

}  // namespace settings
