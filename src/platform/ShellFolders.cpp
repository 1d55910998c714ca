/*
 * Maps shell folder ids and reads of the Shell Folders registry key onto freedesktop folders.
 * ShellFolder takes either a user-dirs.dirs entry through XdgUserDir, with a home subfolder as the
 * fallback, or a fixed place under the config, cache or data home. SystemRegistry answers by value
 * name through ShellFolder, and MemoryRegistry serves pinned values from a map that ignores case.
 */
#include "platform/ShellFolders.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "platform/AsciiCase.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// Strips every trailing PathDelim but keeps a lone one, so the root folder never becomes empty.
std::string WithoutTrailingDelimiter(std::string s) {
  while (s.size() > 1 && s.back() == PathDelim) s.pop_back();
  return s;
}

// Only an absolute value is taken; an unset, empty or relative variable gives the fallback.
std::string FromEnv(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v == '/') ? WithoutTrailingDelimiter(v) : fallback;
}

std::string ConfigHome() { return FromEnv("XDG_CONFIG_HOME", FolderJoin(HomeFolder(), ".config")); }
std::string CacheHome() { return FromEnv("XDG_CACHE_HOME", FolderJoin(HomeFolder(), ".cache")); }

// The user's named shell folders and the ids behind them.
constexpr std::array<std::pair<std::string_view, int>, 12> ShellFolderValues{{
    {"Desktop", shell::DesktopDirectory},
    {"Personal", shell::Personal},
    {"My Pictures", shell::MyPictures},
    {"My Music", shell::MyMusic},
    {"My Video", shell::MyVideo},
    {"Templates", shell::Templates},
    {"AppData", shell::AppData},
    {"Cache", shell::InternetCache},
    {"Fonts", shell::Fonts},
    {"Start Menu", shell::StartMenu},
    {"Programs", shell::Programs},
    {"Startup", shell::Startup},
}};

}  // namespace

std::string XdgUserDir(std::string_view name, const std::string& fallback) {
  const std::string home = HomeFolder();
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::string line;
  // A missing or unreadable file ends the loop at once and gives the fallback.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only lines starting with the exact key count, for example XDG_DESKTOP_DIR= for the name
    // DESKTOP, and the first usable one wins.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // For example, "$HOME/Desktop" becomes home + "/Desktop"; a value that is still not absolute
    // afterwards is skipped.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (v.empty() || v.front() != '/') continue;
    v = WithoutTrailingDelimiter(v);
    // The freedesktop way of switching a folder off is pointing it at home.
    return v == home ? std::string() : v;
  }
  return fallback;
}

std::string ShellFolder(int id) {
  const std::string home = HomeFolder();
  switch (id) {
    case shell::Desktop:
    case shell::DesktopDirectory:
      return XdgUserDir("DESKTOP", FolderJoin(home, "Desktop"));
    case shell::Personal:
      // The same folder the working folder lives in.
      return DocumentsFolder();
    case shell::MyPictures:
      return XdgUserDir("PICTURES", FolderJoin(home, "Pictures"));
    case shell::MyMusic:
      return XdgUserDir("MUSIC", FolderJoin(home, "Music"));
    case shell::MyVideo:
      return XdgUserDir("VIDEOS", FolderJoin(home, "Videos"));
    case shell::Templates:
      return XdgUserDir("TEMPLATES", FolderJoin(home, "Templates"));
    case shell::Programs:
    case shell::StartMenu:
      return FolderJoin(DataHomeFolder(), "applications");
    case shell::Startup:
      return FolderJoin(ConfigHome(), "autostart");
    case shell::Fonts:
      return FolderJoin(DataHomeFolder(), "fonts");
    case shell::AppData:
      return ConfigHome();
    case shell::InternetCache:
      return CacheHome();
    // Ids with no counterpart here, such as Favorites or Recent, give an empty path.
    default:
      return {};
  }
}

std::optional<std::string> SystemRegistry::ReadString(RegistryRoot root, std::string_view key, std::string_view value) {
  // Any key other than the user's Shell Folders key, matched without regard to ASCII case, is
  // reported missing.
  if (root != RegistryRoot::CurrentUser || !AsciiSameText(key, ShellFoldersKey)) return std::nullopt;
  for (const auto& [name, id] : ShellFolderValues)
    if (AsciiSameText(name, value)) {
      std::string folder = ShellFolder(id);
      // A switched-off folder reads as a missing value, not as an empty string.
      if (folder.empty()) return std::nullopt;
      return folder;
    }
  return std::nullopt;
}

void MemoryRegistry::Set(RegistryRoot root, std::string_view key, std::string_view value, std::string data) {
  // Key and value are lowered before storing and before lookup, so names that differ only in ASCII
  // case hit one entry; a second Set overwrites it.
  values_[{root, AsciiLower(key), AsciiLower(value)}] = std::move(data);
}

std::optional<std::string> MemoryRegistry::ReadString(RegistryRoot root, std::string_view key, std::string_view value) {
  auto it = values_.find({root, AsciiLower(key), AsciiLower(value)});
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
