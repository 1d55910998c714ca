#include "sources/DesktopFolders.h"

#include <array>
#include <utility>

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "sources/ProfilesIni.h"

namespace sources {
namespace {

std::string Home(std::string_view rest) { return platform::FolderJoin(platform::HomeFolder(), rest); }
std::string Config(std::string_view rest) {
  return platform::FolderJoin(platform::ShellFolder(platform::shell::AppData), rest);
}
std::string Data(std::string_view rest) { return platform::FolderJoin(platform::DataHomeFolder(), rest); }

// The first of the folders that exists; empty when none does.
template <class... T>
std::string FirstFolder(const T&... candidates) {
  for (const std::string& c : {std::string(candidates)...})
    if (platform::IsFolder(c)) return c;
  return {};
}

}  // namespace

BrowserFolders FindBrowserFolders() {
  for (const auto& root : {Home(".mozilla/firefox"), Home("snap/firefox/common/.mozilla/firefox"),
                           Home(".var/app/org.mozilla.firefox/.mozilla/firefox")}) {
    std::string profile = DefaultProfileFolder(root);
    if (profile.empty()) continue;
    // The bookmarks themselves live in a database beside the cookies; the
    // browser's own dated copies of them are the part worth a monitor.
    std::string backups = platform::FolderJoin(profile, "bookmarkbackups");
    return {profile, platform::IsFolder(backups) ? backups : profile};
  }
  for (const auto& root :
       {Config("google-chrome"), Config("chromium"), Config("BraveSoftware/Brave-Browser"), Config("microsoft-edge"),
        Config("vivaldi"), Home("snap/chromium/common/chromium"),
        Home(".var/app/org.chromium.Chromium/config/chromium"), Home(".var/app/com.google.Chrome/config/google-chrome"),
        Home(".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser")}) {
    std::string profile = platform::FolderJoin(root, "Default");
    if (!platform::IsFolder(profile)) continue;
    // Newer versions keep the cookie store in a folder of its own.
    std::string network = platform::FolderJoin(profile, "Network");
    return {platform::IsFolder(network) ? network : profile, profile};
  }
  return {};
}

std::string DesktopShellFolder(std::string_view value) {
  using platform::AsciiSameText;
  using platform::ShellFolder;
  namespace shell = platform::shell;
  if (AsciiSameText(value, "AppData")) return ShellFolder(shell::AppData);
  if (AsciiSameText(value, "Cookies")) return FindBrowserFolders().cookies;
  if (AsciiSameText(value, "Desktop")) return ShellFolder(shell::DesktopDirectory);
  if (AsciiSameText(value, "Favorites")) return FindBrowserFolders().bookmarks;
  // The file managers' bookmarks, where the network places are kept.
  if (AsciiSameText(value, "NetHood")) return Config("gtk-3.0");
  // The user's own printer choices.
  if (AsciiSameText(value, "PrintHood")) return Home(".cups");
  // The desktop's folder of links to recent documents.
  if (AsciiSameText(value, "Recent")) return Data("RecentDocuments");
  // The file managers' own right-click scripts and actions.
  if (AsciiSameText(value, "SendTo"))
    return FirstFolder(Data("nautilus/scripts"), Data("nemo/scripts"), Data("kio/servicemenus"),
                       Data("kservices5/ServiceMenus"));
  if (AsciiSameText(value, "Start Menu")) return ShellFolder(shell::StartMenu);
  if (AsciiSameText(value, "Templates")) return ShellFolder(shell::Templates);
  if (AsciiSameText(value, "Local Settings")) return platform::DataHomeFolder();
  if (AsciiSameText(value, "Cache")) return ShellFolder(shell::InternetCache);
  if (AsciiSameText(value, "My Pictures")) return ShellFolder(shell::MyPictures);
  if (AsciiSameText(value, "Fonts")) return ShellFolder(shell::Fonts);
  if (AsciiSameText(value, "My Music")) return ShellFolder(shell::MyMusic);
  if (AsciiSameText(value, "My Video")) return ShellFolder(shell::MyVideo);
  if (AsciiSameText(value, "Personal")) return ShellFolder(shell::Personal);
  // "CD Burning": burning programs here take their files from anywhere.
  return {};
}

std::optional<std::string> DesktopRegistry::ReadString(platform::RegistryRoot root, std::string_view key,
                                                       std::string_view value) {
  if (root != platform::RegistryRoot::CurrentUser || !platform::AsciiSameText(key, platform::ShellFoldersKey))
    return system_.ReadString(root, key, value);
  std::string folder = DesktopShellFolder(value);
  if (folder.empty() || !platform::IsFolder(folder)) return std::nullopt;
  return folder;
}

}  // namespace sources
