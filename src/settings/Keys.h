#pragma once
// Every key of the key table as a typed constant: its section, its name, and
// what a reader assumes when it is missing (the table's whenMissing). Code
// reads and writes settings through these (TSECURITYINI::Read and Write), so
// a key's name and type are written once; a reader that assumes something
// else for a missing key passes that value at the call.

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/DateTime.h"
#include "settings/Choices.h"
#include "settings/KeyTable.h"

namespace settings {

// How a value of type T is stored, unless the key says otherwise. A moment
// has no default: it is stored either as a date or as a time of day.
template <class T>
consteval KeyType StoredAs() {
  if constexpr (std::is_same_v<T, bool>) {
    return KeyType::Flag;
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return KeyType::Text;
  } else {
    static_assert(std::is_same_v<T, int> || std::is_enum_v<T>, "a moment is stored as a Date or a Time: say which");
    return KeyType::Integer;
  }
}

// One key of one section.
template <class T, KeyType Type = StoredAs<T>()>
struct Key {
  static constexpr KeyType type = Type;
  std::string_view section;
  std::string_view key;
  T whenMissing;
};

// A key of every monitor section (Job0, Job1, ...); the section is given at the call.
template <class T, KeyType Type = StoredAs<T>()>
struct JobKey {
  static constexpr KeyType type = Type;
  std::string_view key;
  T whenMissing;
};

// A section whose keys are named at the call: a file type, a mask number.
template <class T, KeyType Type = StoredAs<T>()>
struct EntryKey {
  static constexpr KeyType type = Type;
  std::string_view section;
  T whenMissing;
};

// A value as the file holds it; a choice is stored as its number.
template <class T, KeyType Type>
std::string StoredText(T value) {
  if constexpr (Type == KeyType::Date) {
    return platform::FormatDate(value);
  } else if constexpr (Type == KeyType::Time) {
    return platform::FormatTime(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return std::string(value);
  } else {
    return std::to_string(static_cast<int>(value));
  }
}

template <template <class, KeyType> class K, class T, KeyType Type>
std::string WhenMissingText(const K<T, Type>& k) {
  return StoredText<T, Type>(k.whenMissing);
}

namespace keys {

// Main
inline constexpr Key<int> Jobs{sections::Main, "Jobs", 0};
inline constexpr Key<settings::Frequency> Frequency{sections::Main, "Frequency", settings::Frequency::Daily};
inline constexpr Key<int> BackupDay{sections::Main, "BackupDay", 1};
inline constexpr Key<int> BackupHour{sections::Main, "BackupHour", 0};
inline constexpr Key<int> BackupMinute{sections::Main, "BackupMinute", 0};
inline constexpr Key<settings::BackupType> BackupType{sections::Main, "BackupType", settings::BackupType::AllFiles};
inline constexpr Key<settings::CompressionLevel> CompressionLevel{sections::Main, "CompressionLevel",
                                                                  settings::CompressionLevel::Fastest};
inline constexpr Key<settings::Destination> Backupto{sections::Main, "Backupto", settings::Destination::Folder};
inline constexpr Key<std::string_view> BackupPath{sections::Main, "BackupPath", ""};
inline constexpr Key<bool> LockWriter{sections::Main, "LockWriter", false};
inline constexpr Key<std::string_view> FileName{sections::Main, "FileName", "TallowickBackup"};
inline constexpr Key<settings::Method> Method{sections::Main, "Method", settings::Method::FullPathWithDrive};
inline constexpr Key<bool> UseEncryption{sections::Main, "UseEncryption", true};
inline constexpr Key<settings::ArchiveSize> DefaultArchiveSize{sections::Main, "DefaultArchiveSize",
                                                               settings::ArchiveSize::Size1_44MB};
inline constexpr Key<bool> ShutdownMachine{sections::Main, "ShutdownMachine", false};
inline constexpr Key<int> CurrentBackupVolume{sections::Main, "CurrentBackupVolume", 0};
inline constexpr Key<bool> UseFilename{sections::Main, "UseFilename", true};
inline constexpr Key<bool> FormatCD{sections::Main, "FormatCD", false};
// Read the disc back after writing it and compare it with the image.
inline constexpr Key<bool> VerifyAfterWrite{sections::Main, "VerifyAfterWrite", true};
// Start one backup at start-up when a scheduled one was missed.
inline constexpr Key<bool> CatchUpMissed{sections::Main, "CatchUpMissed", true};
inline constexpr Key<bool> Tipoftheday{sections::Main, "Tipoftheday", false};
inline constexpr Key<bool> Backingup{sections::Main, "Backingup", true};
inline constexpr Key<settings::EncryptionType> EncryptionType{sections::Main, "EncryptionType",
                                                              settings::EncryptionType::Rijndael128};
inline constexpr Key<bool> BackupSystemState{sections::Main, "BackupSystemState", false};
inline constexpr Key<bool> BackupEmail{sections::Main, "BackupEmail", false};
inline constexpr Key<std::string_view> Path{sections::Main, "Path", ""};
inline constexpr Key<std::string_view> Password{sections::Main, "Password", ""};
inline constexpr Key<std::string_view> Drive{sections::Main, "Drive", ""};
inline constexpr Key<int> DriveIndex{sections::Main, "DriveIndex", 0};
inline constexpr Key<platform::TDateTime, KeyType::Date> LastBackupDate{sections::Main, "lastbackupdate",
                                                                        platform::TDateTime{NeverBackedUp}};
inline constexpr Key<platform::TDateTime, KeyType::Time> LastBackupTime{sections::Main, "lastbackuptime",
                                                                        platform::TDateTime{NeverBackedUp}};

namespace restore {
inline constexpr Key<settings::RestoreMode> RestoreMode{sections::Restore, "rgRestoreMode",
                                                        settings::RestoreMode::AllFiles};
}  // namespace restore

namespace exclude {
// Keyed by the file type, as ExcludeTypes() lists them: store it without compression.
inline constexpr EntryKey<bool> FileType{sections::Exclude, true};
}  // namespace exclude

namespace excludefiles {
inline constexpr Key<int> Qty{sections::ExcludeFiles, "qty", 0};
// Keyed by the mask number, 0 ... qty-1.
inline constexpr EntryKey<std::string_view> Mask{sections::ExcludeFiles, ""};
}  // namespace excludefiles

namespace ftp {
inline constexpr Key<int> Port{sections::FTP, "Port", 21};
inline constexpr Key<bool> UseProxy{sections::FTP, "UseProxy", false};
inline constexpr Key<bool> StoreLocalCopy{sections::FTP, "StoreLocalCopy", false};
inline constexpr Key<std::string_view> LocalCopyFolder{sections::FTP, "LocalCopyFolder", "/"};
inline constexpr Key<std::string_view> Server{sections::FTP, "Server", ""};
inline constexpr Key<std::string_view> User{sections::FTP, "User", ""};
inline constexpr Key<std::string_view> Password{sections::FTP, "Password", ""};
inline constexpr Key<std::string_view> Path{sections::FTP, "Path", ""};
}  // namespace ftp

namespace proxy {
inline constexpr Key<std::string_view> Server{sections::Proxy, "Server", ""};
inline constexpr Key<std::string_view> Port{sections::Proxy, "Port", "21"};
inline constexpr Key<std::string_view> User{sections::Proxy, "User", ""};
inline constexpr Key<std::string_view> Password{sections::Proxy, "Password", ""};
inline constexpr Key<settings::ProxyType> Type{sections::Proxy, "Type", settings::ProxyType::UserSite};
}  // namespace proxy

namespace systemstate {
inline constexpr Key<bool> BackupSystemState{sections::SystemState, "BackupSystemState", false};
inline constexpr Key<int> Keepfiles{sections::SystemState, "Keepfiles", 0};
inline constexpr Key<int> Days{sections::SystemState, "Days", 1};
}  // namespace systemstate

namespace networkserver {
inline constexpr Key<bool> Enabled{sections::NetworkServer, "Enabled", false};
// 0 changed files, 1 all files deleted after the backup: not Main's BackupType.
inline constexpr Key<int> BackupType{sections::NetworkServer, "BackupType", 0};
inline constexpr Key<std::string_view> Path{sections::NetworkServer, "Path", ""};
}  // namespace networkserver

// The drive emulated in software that the disc writer can use like a real one.
namespace virtualwriter {
inline constexpr Key<bool> Enabled{sections::VirtualWriter, "Enabled", true};
inline constexpr Key<std::string_view> Folder{sections::VirtualWriter, "Folder", ""};
inline constexpr Key<std::string_view> Medium{sections::VirtualWriter, "Medium", "cd-r"};
inline constexpr Key<int> Capacity{sections::VirtualWriter, "Capacity", 0};
}  // namespace virtualwriter

// Read and written in the section sections::Job(n).
namespace job {
inline constexpr JobKey<std::string_view> Description{"Description", "Folder Monitor"};
inline constexpr JobKey<int> JobType{"JobType", 0};
inline constexpr JobKey<int> DefaultFolderIndex{"DefaultFolderIndex", -1};
inline constexpr JobKey<std::string_view> BackupPath{"BackupPath", ""};
inline constexpr JobKey<int> IncludeSubdirectories{"IncludeSubdirectories", 0};
inline constexpr JobKey<int> Active{"Active", 1};
inline constexpr JobKey<int> FileCount{"FileCount", 0};
}  // namespace job

}  // namespace keys
}  // namespace settings
