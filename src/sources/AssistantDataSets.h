#pragma once
// The backup assistant's ready-made data sets: the "My Data" and "System
// Folders" lists with their texts, "Apply", which turns every ticked entry
// into a folder monitor, and the two tick-state files that keep the ticks
// from one start to the next.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sources/DesktopFolders.h"

namespace engine {
class MonitorList;
}
namespace platform {
class Registry;
class UserPort;
}  // namespace platform
namespace settings {
class TSECURITYINI;
}

namespace sources {

struct MyDataEntry {
  const char* listText;
  const char* shellValue;  // the "Shell Folders" value
  const char* description;
  const char* hint;
};

inline constexpr std::array<MyDataEntry, 18> MyDataList{{
    {"My Application Data", "AppData", "My Application Data",
     "Backup application data created automatically by My applications."},
    {"My Internet Cookies", "Cookies", "My Internet Cookies", "Backup My Internet Cookies."},
    {"My Desktop", "Desktop", "My Desktop", "Backup all files on My Desktop."},
    {"My Internet Favorites", "Favorites", "My Internet Favourites", "Backup My Internet Favourites (Bookmarks)."},
    {"My Network Neighborhood", "NetHood", "My Network Neighborhood", "Backup My Network Neighborhood Shortcuts."},
    {"My Printers", "PrintHood", "My Printers", "Backup My Printer Folder."},
    {"My Recent Documents Shortcuts", "Recent", "My Recent Documents Shortcuts",
     "Backup my shortcuts to the recent documents that I have used."},
    {"My Send to Shortcuts", "SendTo", "My Send to Shortcuts",
     "Backup My Send to shortcuts that appear when I right-click on files and folders in Windows Explorer."},
    {"My Start Menu", "Start Menu", "My Start Menu", "Backup My Start Menu."},
    {"My Document Templates Folder", "Templates", "My Document Templates Folder",
     "Backup My Document Templates Folder."},
    {"My Local Settings", "Local Settings", "My Local Settings", "Backup the Local Settings for My applications."},
    {"My Temporary Internet Files", "Cache", "My Temporary Internet Files",
     "Backup My Temporary Internet Files that are cached when I browse the Internet."},
    {"My Pictures", "My Pictures", "My Pictures", "Backup My Pictures Folder."},
    {"My Fonts", "Fonts", "My Fonts", "Backup My Windows Fonts."},
    {"My Music", "My Music", "My Music", "Backup My Music Folder."},
    {"My CD Burning Folder", "CD Burning", "My CD burning Folder",
     "Backup My Folder where Windows stores the files for brning to CD."},
    {"My Videos", "My Video", "My Videos", "Backup My Videos Folder."},
    {"My Documents", "Personal", "My Documents", "Backup My Documents Folder."},
}};

struct SystemEntry {
  const char* listText;
  const char* description;
  const char* label;
  const char* hint;
};

inline constexpr std::array<SystemEntry, 12> SystemFoldersList{{
    {"Tallowick Backup", "Tallowick Backup", "     Tallowick Backup",
     "Backup My Tallowick Backup Folder, Including catalogs and logs."},
    {"Cursors", "My Windows Cursors", "     My Windows Cursors", "Backup My Windows Cursors."},
    {"Driver Cache", "Windows Device Driver Cache", "     Windows Device Driver Cache",
     "Backup Windows Device Driver Cache."},
    {"Downloaded Program files", "My Downloaded Program Files", "     My Downloaded Program Files",
     "Backup My Downloaded Program Files."},
    {"Windows Setup information", "My Windows Setup Information", "     My Windows Setup Information",
     "Backup My Windows Setup Information."},
    {"Windows Help Files", "My Windows Help files", "     My Windows Help files", "Backup My Windows Help files."},
    {"Windows Sounds", "My Windows Sounds", "     My Windows Sounds", "Backup My Windows Sounds."},
    {"Windows Themes", "My Windows Themes", "     My Windows Themes", "Backup my Windows themes."},
    {"Windows Security Settings", "My Windows Security Settings", "     My Windows Security Settings",
     "Backup My Windows Security Settings."},
    {"Windows Folder", "My Windows Folder", "     My Windows Folder", "Backup My Windows Folder (no subdirectories)."},
    {"Legacy Windows System Folder", "My Windows System folder", "     Windows System",
     "Backup My Windows System folder (used for legacy applications)."},
    {"Windows System Folder", "My Windows System32 Folder", "     Windows System32",
     "Backup My Windows System (System32) Folder including subdirs."},
}};

// The "Application Data" tab: caption, button, help topic of each section.
struct AppDataSection {
  const char* caption;
  const char* button;
  int helpTopic;
};
inline constexpr std::array<AppDataSection, 4> AppDataSections{{
    {"System Snapshots", "Sytem State Backup", 110},
    {"Auto Program Folder Selection", "Choose folders", 140},
    {"Setup Email Backup", "Backup Email", 120},
    {"Manual Application Folder Selection", "Choose folders", 130},
}};

inline constexpr const char* AssistantHeader = "What to Back up";
inline constexpr const char* AssistantSection =
    "This section will assist you in finding all of the Data you need to backup.";
inline constexpr int AssistantPicture = 4;
inline constexpr const char* MyDataTicksFile = "assist.dat";
inline constexpr const char* SystemTicksFile = "syst.dat";

class TAssistant {
 public:
  struct Services {
    settings::TSECURITYINI& ini;
    platform::UserPort& port;
    platform::Registry& registry;
    std::string workingFolder;  // with a trailing separator
    SystemPlaces system;
  };

  explicit TAssistant(Services services) : s_(std::move(services)) {}

  // The ticks of both lists; all unticked at first.
  std::array<bool, MyDataList.size()> myData{};
  std::array<bool, SystemFoldersList.size()> systemFolders{};
  // myDataLabel, MyDataHint, MySystemDataLabel, MySystemDataHint.
  std::string myDataLabel, myDataHint, systemLabel, systemHint;

  void MyDataClick(std::size_t entry);
  void MySystemDataClick(std::size_t entry);

  // The folder of each entry here; empty when this computer has none, and
  // "Apply" then passes the entry over.
  std::string MyDataFolder(std::size_t entry);
  std::string SystemFolder(std::size_t entry) const;

  struct ApplyReport {
    std::vector<int> added;                // the new monitors' numbers
    std::vector<std::string> unavailable;  // descriptions of ticked entries without a folder here
  };
  // "Apply": a monitor for every ticked entry whose folder no monitor has
  // yet, the monitor list rebuilt, the tick files written.
  ApplyReport Apply(engine::MonitorList& list);

  // Reading the tick files at start-up; false when one could not be read
  // (the ticks read before it stay).
  bool LoadTicks();
  // Writing both tick files from the current ticks.
  void SaveTicks() const;

 private:
  Services s_;
};

}  // namespace sources
