#pragma once
// The special folders the program asks its system for by number, and the
// few registry values it reads. On Linux both answer with the freedesktop
// folders where there is one; anything else is an empty path or a missing
// value, which every caller already handles as "no such folder".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace platform {

// Shell folder ids as the program's settings and tables store them.
namespace shell {
inline constexpr int Desktop = 0;
inline constexpr int Programs = 2;
inline constexpr int Personal = 5;
inline constexpr int Favorites = 6;
inline constexpr int Startup = 7;
inline constexpr int Recent = 8;
inline constexpr int SendTo = 9;
inline constexpr int StartMenu = 11;
inline constexpr int MyMusic = 13;
inline constexpr int MyVideo = 14;
inline constexpr int DesktopDirectory = 16;
inline constexpr int NetHood = 19;
inline constexpr int Fonts = 20;
inline constexpr int Templates = 21;
inline constexpr int CommonStartMenu = 22;
inline constexpr int CommonPrograms = 23;
inline constexpr int CommonStartup = 24;
inline constexpr int CommonDesktopDirectory = 25;
inline constexpr int AppData = 26;
inline constexpr int PrintHood = 27;
inline constexpr int CommonFavorites = 31;
inline constexpr int InternetCache = 32;
inline constexpr int Cookies = 33;
inline constexpr int History = 34;
inline constexpr int CommonAppData = 35;
inline constexpr int MyPictures = 39;
}  // namespace shell

// The folder of a shell folder id, without a trailing separator; empty for
// an id that has no counterpart here. Folders named in user-dirs.dirs come
// from there ($XDG_CONFIG_HOME, else ~/.config); an entry set to the home
// folder itself means "switched off" and gives an empty path, so a monitor
// never silently takes the whole home folder.
std::string ShellFolder(int id);

// One value of the user's freedesktop folder list (for example "DESKTOP"):
// the folder with "$HOME" expanded, else fallback. "$HOME" alone gives "".
std::string XdgUserDir(std::string_view name, const std::string& fallback);

enum class RegistryRoot { CurrentUser, LocalMachine };

// The registry as the program reads it: string values only, and nullopt for
// a key or value that is not there.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual std::optional<std::string> ReadString(RegistryRoot root, std::string_view key, std::string_view value) = 0;
};

// The key of the program and shared-files folders, and the key of the
// user's named shell folders.
inline constexpr std::string_view CurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr std::string_view ShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Answers the user's "Shell Folders" values from ShellFolder (only those
// with a counterpart here) and reports everything else missing: there is no
// program files or shared files folder to name.
class SystemRegistry : public Registry {
 public:
  std::optional<std::string> ReadString(RegistryRoot root, std::string_view key, std::string_view value) override;
};

// A registry held in memory, for tests and for callers that want to pin
// answers. Key and value names match without regard to ASCII case, as the
// registry's do.
class MemoryRegistry : public Registry {
 public:
  void Set(RegistryRoot root, std::string_view key, std::string_view value, std::string data);
  std::optional<std::string> ReadString(RegistryRoot root, std::string_view key, std::string_view value) override;

 private:
  std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> values_;
};

}  // namespace platform
