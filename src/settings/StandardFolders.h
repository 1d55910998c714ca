#pragma once
// The standard folders a monitor can be made from: their names, which are
// also the monitors' default descriptions, and where each one is here.

#include <span>
#include <string>
#include <string_view>

#include "platform/ShellFolders.h"

namespace settings {

enum class FolderSource {
  CurrentDirectory,
  ProgramFiles,  // registry value ProgramFilesDir
  WindowsFolder,
  SystemFolder,
  TempFolder,
  Shell,        // shell folder by id
  CommonFiles,  // registry value CommonFilesDir
};

struct StandardFolder {
  std::string_view name;
  FolderSource source;
  int shellId = -1;  // for FolderSource::Shell
};

// All 29 entries, in their stored order (DefaultFolderIndex is a position here).
std::span<const StandardFolder> StandardFolders();
// The monitor dialog offers the first 28.
inline constexpr int OfferedStandardFolderCount = 28;

// The folder at a position of the table, as the monitor stores it (no
// separator added or removed); empty when it cannot be resolved or the
// position is outside the table.
std::string ResolveStandardFolder(int position, platform::Registry& registry);

}  // namespace settings
