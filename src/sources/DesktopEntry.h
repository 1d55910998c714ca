#pragma once
// A freedesktop menu entry (".desktop" file), read as the application
// folder dialogs read a shortcut: its name in the user's language, what it
// runs, where it starts, its icon, whether menus show it, its categories.

#include <optional>
#include <string>
#include <vector>

namespace sources {

struct DesktopEntry {
  std::string file;  // the .desktop file read
  std::string id;    // its desktop file id, e.g. "org.example.Editor"
  std::string type;
  std::string name;  // Name, localized
  std::string exec;  // Exec as written
  std::string path;  // Path: the start-in folder
  std::string icon;
  std::string comment;
  bool noDisplay = false;
  bool hidden = false;
  std::vector<std::string> categories;

  // The program Exec names (its first word, without quotes or folder);
  // for "flatpak run <id>", the application id.
  std::string ExecutableName() const;
};

// The "[Desktop Entry]" group of file; nullopt when it has none. Localized
// keys follow the Desktop Entry rules for the locale (lang_COUNTRY@MODIFIER
// tried as written, without the country, without the modifier, then the
// plain key). An empty locale takes the user's LC_ALL, LC_MESSAGES, LANG.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& file, const std::string& id, std::string locale = {});

// The folders menu entries are kept in, most personal first: the user's
// own, the flatpak and snap export folders, the system's.
std::vector<std::string> ApplicationFolders();

}  // namespace sources
