#pragma once
// The two application folder dialogs: the manual one (TSelectFolderForm)
// lists the installed applications from their menu entries and offers
// each one's data folders; the automatic one (TAppFolderForm) offers the
// folder tree where applications keep their settings. Either adds the
// chosen folder as a folder monitor.

#include <array>
#include <string>
#include <vector>

#include "sources/DesktopEntry.h"

namespace engine {
class MonitorList;
}
namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace sources {

inline constexpr const char* AppFoldersCaption = "Select Application Data folders to Backup";
inline constexpr const char* AlreadyIncluded = "The Selected Folder has already been included for backup.";
inline constexpr const char* AddedForBackup = " ADDED FOR BACKUP";
inline constexpr int ManualHelpTopic = 130;
inline constexpr int AutomaticHelpTopic = 140;

// Names that keep an entry off the list, matched at the start of its
// name without regard to case.
inline constexpr std::array<const char*, 72> ExcludedPrefixes{"uninstall",
                                                              "remove",
                                                              "register",
                                                              "accessibility wizard",
                                                              "activate windows",
                                                              "address book",
                                                              "backup",
                                                              "calculator",
                                                              "character map",
                                                              "character viewer",
                                                              "command prompt",
                                                              "data sources (odbc)",
                                                              "digital certificate for vba projects",
                                                              "disk cleanup",
                                                              "electronic registration",
                                                              "fax console",
                                                              "fax cover page editor",
                                                              "freecell",
                                                              "hyper terminal",
                                                              "magnifier",
                                                              "microsoft activesync",
                                                              "msn explorer",
                                                              "narrator",
                                                              "network connections",
                                                              "network setup wizard",
                                                              "new connection wizard",
                                                              "new office document",
                                                              "on-screen keyboard",
                                                              "open document",
                                                              "open office document",
                                                              "paint",
                                                              "pinball",
                                                              "quicktime player",
                                                              "quicktime updater",
                                                              "register now",
                                                              "registration",
                                                              "remote assistance",
                                                              "remote desktop connection",
                                                              "reload configuration",
                                                              "scanner and camera wizard",
                                                              "scheduled tasks",
                                                              "send a fax...",
                                                              "solitaire",
                                                              "sound recorder",
                                                              "start service",
                                                              "stop service",
                                                              "synchronize",
                                                              "system diagnostic",
                                                              "system information",
                                                              "system restore",
                                                              "text document",
                                                              "tour windows xp",
                                                              "utility manager",
                                                              "volume control",
                                                              "windows explorer",
                                                              "windows messenger",
                                                              "windows update",
                                                              "winsight32",
                                                              "internet backgammon",
                                                              "internet checkers",
                                                              "internet hearts",
                                                              "internet explorer",
                                                              "internet reversi",
                                                              "internet spades",
                                                              "minesweeper",
                                                              "files and settings transfer wizard",
                                                              "wordpad",
                                                              "hearts",
                                                              "spider solitaire",
                                                              "picture viewer",
                                                              "presentation",
                                                              "Nero BackItup"};
bool ExcludedByName(const std::string& name);
// Entries menus do not show, and the system's own tools.
bool HiddenOrSystemTool(const DesktopEntry& entry);

struct Application {
  DesktopEntry entry;
  std::vector<std::string> dataFolders;
};

// Where an application keeps its data: its start-in folder when the entry
// names one that exists; else the folders named after its desktop file id
// or its program in ~/.config, ~/.local/share, ~/.var/app and the home.
std::vector<std::string> DataFoldersOf(const DesktopEntry& entry);

// The applications of the menu folders, by name; an id found in two
// folders counts once (the first). Entries filtered out or without a data
// folder here are left off.
std::vector<Application> InstalledApplications(const std::vector<std::string>& folders = ApplicationFolders());

// The automatic dialog's tree root.
std::string AutomaticRoot();

// A tree node's text: the folder's last name.
std::string NodeText(const std::string& folder);
// "Add this Folder for Backup" of the manual dialog (name: the chosen
// application's) and of the automatic one.
std::string ManualDescription(const std::string& applicationName, const std::string& folder);
std::string AutomaticDescription(const std::string& folder);
// Adds the monitor and shows what came of it; true when one was added.
bool AddThisFolder(settings::TSECURITYINI& ini, platform::UserPort& port, engine::MonitorList& list,
                   const std::string& description, const std::string& folder, bool withSubfolders);

}  // namespace sources
