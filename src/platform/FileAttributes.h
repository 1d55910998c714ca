#pragma once
// The attribute bits the program reasons with, derived from what the file
// system reports.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

enum : std::uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
};

struct FileInfo {
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::time_t lastWrite = 0;     // seconds, UTC
  std::int64_t lastWriteNs = 0;  // nanoseconds part of lastWrite
};

// nullopt when the path does not exist (a dangling link counts as existing).
// Links to files report the file; links to folders and dangling links are
// hidden and system, so folder walks neither follow nor take them.
std::optional<FileInfo> GetFileInfo(const std::string& path);

// Attributes alone; 0xFFFFFFFF when the path does not exist.
std::uint32_t FileGetAttr(const std::string& path);

// The attributes GetFileInfo reports for a path whose status (a followed
// link's: its target's) has this st_mode; for walks that already hold the
// status and need not ask again.
std::uint32_t AttributesFor(const std::string& path, unsigned mode);

// Sets or clears the owner's write permission.
bool SetReadOnly(const std::string& path, bool readOnly);

}  // namespace platform
