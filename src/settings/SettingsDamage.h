#pragma once
// A settings file that exists but does not read back is damaged. The
// program says so, never reads it as empty and never writes over it; it
// offers to go back to the copy of the last settings that read well, which
// every save that changes the file keeps beside it (".bak").
//
// The rule: the program writes only "[section]" lines, "key=value" lines
// inside a section and blank lines, every name and value a sealed text
// (Base64 letters with "!" padding, a whole number of four-character
// groups, empty allowed), and ends every line with a line end. A file is
// damaged when it is empty (zero bytes), when its last line has no line end
// (it was cut short), or when any line is not one of those.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
class UserPort;
}

namespace settings {

// The file holds passwords, sealed but recoverable: it and every copy of it
// are kept to their owner.
inline constexpr unsigned SettingsFileMode = 0600;

// Why the text cannot be a settings file the program wrote; nullopt when it
// reads well.
std::optional<std::string> FindDamage(std::string_view text);

// The copy of the last settings that read well.
inline std::string BackupFileName(const std::string& fileName) { return fileName + ".bak"; }

struct SettingsDamage {
  enum class Copy { Missing, Usable, Damaged };
  std::string fileName;
  std::string reason;  // why the file does not read back
  std::string backupName;
  Copy copy = Copy::Missing;
  std::string copyReason;  // why the copy does not read back either
};

// Looks at the file and its copy as they are now. nullopt when the file is
// missing or reads well; throws std::system_error when it cannot be read.
std::optional<SettingsDamage> CheckSettingsFile(const std::string& fileName);
// The damage of a file already found damaged for reason, with the state of
// its copy as it is now.
SettingsDamage DescribeDamage(const std::string& fileName, std::string reason);

// Names the file, why it is damaged and what became of its copy.
std::string DamageMessage(const SettingsDamage& damage);

class ESettingsDamaged : public std::runtime_error {
 public:
  explicit ESettingsDamaged(SettingsDamage damage)
      : std::runtime_error(DamageMessage(damage)), damage_(std::move(damage)) {}
  const SettingsDamage& Damage() const { return damage_; }

 private:
  SettingsDamage damage_;
};

// Where the damaged file is kept when the copy replaces it: ".damaged",
// or ".damaged.1", ".damaged.2" ... when an earlier one is there.
std::string KeepAsideName(const std::string& fileName);

// Keeps the damaged file aside, then replaces it atomically with its copy
// (both checked again first). Returns the name the damaged file is kept
// under; nullopt, changing nothing, when the file reads well by now.
// Throws ESettingsDamaged when there is no usable copy, std::system_error
// when a file cannot be read or written. The caller holds the working
// folder's lock.
std::optional<std::string> RestoreSettingsBackup(const std::string& fileName);

// Asks through the port whether to go back to the copy, and does so when
// the user agrees: true when the file reads well afterwards. False, with
// nothing changed, when there is no usable copy or the user declines.
bool OfferSettingsBackup(platform::UserPort& port, const SettingsDamage& damage);

}  // namespace settings
