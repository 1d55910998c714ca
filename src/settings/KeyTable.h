#pragma once
// Every section and key the program keeps, as data: the one place that says
// what a setting is called, what it holds, what a first start writes and
// what a reader assumes when it is missing. Keys.h gives each key a typed
// constant for code to read and write it by.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

enum class KeyType { Integer, Flag, Text, Date, Time };

struct KeyInfo {
  std::string_view section;  // "Job#" stands for every monitor section Job0, Job1, ...
  std::string_view key;
  KeyType type;
  // Written by the first-run defaults, in table order; "${WorkingFolder}" and
  // "${BackupFolder}" stand for values known only at that moment.
  std::optional<std::string_view> firstStart;
  std::string_view whenMissing;
  std::string_view meaning;
};

std::span<const KeyInfo> KeyTable();
// The file types stored without compression, in the order the masks are built.
std::span<const std::string_view> ExcludeTypes();
// nullptr when the table has no such key.
const KeyInfo* FindKey(std::string_view section, std::string_view key);

// The values a number or flag key may take: flags 0 and 1, choices their
// listed numbers. nullopt when any whole number goes.
struct AllowedRange {
  int min, max;
};
std::optional<AllowedRange> AllowedValues(const KeyInfo& key);

// Names used across the program.
namespace sections {
inline constexpr std::string_view Main = "Main";
inline constexpr std::string_view Restore = "Restore";
inline constexpr std::string_view Exclude = "Exclude";
inline constexpr std::string_view ExcludeFiles = "ExcludeFiles";
inline constexpr std::string_view FTP = "FTP";
inline constexpr std::string_view Proxy = "Proxy";
inline constexpr std::string_view SystemState = "SystemState";
inline constexpr std::string_view NetworkServer = "NetworkServer";
inline constexpr std::string_view VirtualWriter = "VirtualWriter";
inline std::string Job(int n) { return "Job" + std::to_string(n); }
}  // namespace sections

// The never-backed-up moment that readers of lastbackupdate and
// lastbackuptime assume: 30/12/1899 00:00:43.636.
inline constexpr double NeverBackedUp = 0.000505050505050505;

}  // namespace settings
