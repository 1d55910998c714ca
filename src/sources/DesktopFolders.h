#pragma once
// Where a Linux desktop keeps what the assistant's data sets name: every
// "Shell Folders" value of the "My Data" list, the web browsers' profiles,
// and the system's own folders of the "System Folders" list. A folder that
// has no counterpart here, or that this machine does not have, is empty.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ShellFolders.h"

namespace sources {

// The profile folders of the first web browser found: the Firefox family
// (its profiles.ini, also in its snap and flatpak homes), then the
// Chromium family (its "Default" profile). Empty when none is here.
struct BrowserFolders {
  std::string cookies;    // the folder that holds the cookie store
  std::string bookmarks;  // the folder that holds the bookmarks
};
BrowserFolders FindBrowserFolders();

// The user's "Shell Folders" values as this desktop has them, for all
// eighteen names of the "My Data" list; values without a counterpart here
// and folders that do not exist are missing. Other keys are answered by
// SystemRegistry.
class DesktopRegistry : public platform::Registry {
 public:
  std::optional<std::string> ReadString(platform::RegistryRoot root, std::string_view key,
                                        std::string_view value) override;

 private:
  platform::SystemRegistry system_;
};

// The shell-folder value's folder on this desktop, whether or not it
// exists; empty when the value has no counterpart.
std::string DesktopShellFolder(std::string_view value);

// The system's folders, under root ("" for the real system; tests give a
// folder of their own).
struct SystemPlaces {
  std::string root;
  // The system's own folder, the "Windows" of the list: its configuration.
  std::string SystemFolder() const { return root + "/etc"; }
};

}  // namespace sources
