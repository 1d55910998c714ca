/*
 * Turns a position in a fixed 29-entry table of standard folder names into a path on this system.
 * ResolveStandardFolder picks the entry and branches on its source: the current directory, two
 * values under the registry's current-version key, the user's temp folder, or a shell folder by
 * id. The Windows and System entries always resolve to empty. The cases turn the errors they
 * catch, and missing registry values, into an empty string, so callers test for empty rather than
 * catching.
 */
#include "settings/StandardFolders.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace settings {
namespace {

using platform::RegistryRoot;
namespace shell = platform::shell;

// Positions are what monitors store and what DefaultFolderIndex points into, so entries must not
// be reordered. The last entry lies past the 28 the dialog offers. Entries with no third value
// keep shellId -1.
constexpr std::array<StandardFolder, 29> Table{{
    {"Current Directory", FolderSource::CurrentDirectory},
    {"Windows Program Files", FolderSource::ProgramFiles},
    {"Windows folder", FolderSource::WindowsFolder},
    {"Windows System", FolderSource::SystemFolder},
    {"Windows Temp", FolderSource::TempFolder},
    {"Windows Desktop", FolderSource::Shell, shell::Desktop},
    {"Program Groups", FolderSource::Shell, shell::Programs},
    {"My Documents", FolderSource::Shell, shell::Personal},
    {"My Favorites", FolderSource::Shell, shell::Favorites},
    {"Startup Folder", FolderSource::Shell, shell::Startup},
    {"Recently used Documents", FolderSource::Shell, shell::Recent},
    {"Send To menu", FolderSource::Shell, shell::SendTo},
    {"Start menu", FolderSource::Shell, shell::StartMenu},
    {"Desktop", FolderSource::Shell, shell::DesktopDirectory},
    {"Network Neighborhood", FolderSource::Shell, shell::NetHood},
    {"Fonts", FolderSource::Shell, shell::Fonts},
    {"Application-specific data", FolderSource::Shell, shell::AppData},
    {"Printers", FolderSource::Shell, shell::PrintHood},
    {"Document templates", FolderSource::Shell, shell::Templates},
    {"Temporary Internet files", FolderSource::Shell, shell::InternetCache},
    {"Internet cookies", FolderSource::Shell, shell::Cookies},
    {"Internet history items", FolderSource::Shell, shell::History},
    {"Windows Common Files directory", FolderSource::CommonFiles},
    {"Common application data", FolderSource::Shell, shell::CommonAppData},
    {"Common Start menu", FolderSource::Shell, shell::CommonStartMenu},
    {"Common Program groups", FolderSource::Shell, shell::CommonPrograms},
    {"Common Startup folder", FolderSource::Shell, shell::CommonStartup},
    {"Common Desktop items", FolderSource::Shell, shell::CommonDesktopDirectory},
    {"Common Favorite items", FolderSource::Shell, shell::CommonFavorites},
}};

// A value missing from the registry comes back as "".
std::string RegistryFolder(platform::Registry& registry, std::string_view value) {
  return registry.ReadString(RegistryRoot::LocalMachine, platform::CurrentVersionKey, value).value_or("");
}

}  // namespace

std::span<const StandardFolder> StandardFolders() { return Table; }

std::string ResolveStandardFolder(int position, platform::Registry& registry) {
  // A negative position, or 29 and above, resolves to empty.
  if (position < 0 || position >= int(Table.size())) return {};
  const StandardFolder& f = Table[std::size_t(position)];
  switch (f.source) {
    case FolderSource::CurrentDirectory: {
      std::error_code ec;
      auto cwd = std::filesystem::current_path(ec);
      // The error_code overload means a failing current_path gives empty instead of throwing.
      return ec ? std::string() : cwd.string();
    }
    case FolderSource::ProgramFiles:
      return RegistryFolder(registry, "ProgramFilesDir");
    case FolderSource::CommonFiles:
      return RegistryFolder(registry, "CommonFilesDir");
    case FolderSource::WindowsFolder:
    case FolderSource::SystemFolder:
      // Nothing here plays the part of the system's own install folders.
      return {};
    case FolderSource::TempFolder:
      // A std::system_error from the temp folder lookup becomes an empty result. Other exceptions
      // pass through.
      try {
        return platform::UserTempFolder();
      } catch (const std::system_error&) {
        return {};
      }
    case FolderSource::Shell:
      return platform::ShellFolder(f.shellId);
  }
  // Reached only for a source value outside the enum.
  return {};
}

}  // namespace settings
