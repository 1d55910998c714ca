/*
 * Builds the manual dialog's list of installed applications from desktop entry files, works out
 * each one's data folders, and adds a chosen folder as a monitor. InstalledApplications walks each
 * menu folder and derives each file's id, keeping the first file for any id. It filters out hidden
 * entries, system tools and excluded names, drops entries with no existing data folder, and sorts
 * the rest by lower-cased name. The description helpers name monitors after a folder's last
 * component.
 */
#include "sources/AppFolders.h"

#include <algorithm>
#include <filesystem>

#include "engine/MonitorList.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/ShellFolders.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"

namespace sources {

bool ExcludedByName(const std::string& name) {
  const std::string lower = platform::AsciiLower(name);
  // Both sides are lower-cased as ASCII, so the mixed-case last prefix matches too. The match is
  // on the start of the name, so "Paint Shop" is excluded by "paint".
  return std::any_of(ExcludedPrefixes.begin(), ExcludedPrefixes.end(),
                     [&](const char* p) { return lower.starts_with(platform::AsciiLower(p)); });
}

bool HiddenOrSystemTool(const DesktopEntry& e) {
  // Any type other than "Application", such as "Link", is treated as hidden.
  if (e.noDisplay || e.hidden || e.type != "Application") return true;
  return std::any_of(e.categories.begin(), e.categories.end(),
                     [](const std::string& c) { return c == "System" || c == "Settings"; });
}

std::vector<std::string> DataFoldersOf(const DesktopEntry& e) {
  // A start-in folder decides alone: when it is not a folder, the entry gets no data folders
  // rather than falling back to the name guesses.
  if (!e.path.empty())
    return platform::IsFolder(e.path) ? std::vector<std::string>{e.path} : std::vector<std::string>{};
  std::vector<std::string> names;
  auto name = [&](std::string n) {
    // Only single plain names are kept: none that is empty, none containing "/", no "." or "..",
    // and no repeats. This keeps every join below inside its parent folder.
    if (!n.empty() && n.find('/') == std::string::npos && n != "." && n != ".." &&
        std::find(names.begin(), names.end(), n) == names.end())
      names.push_back(std::move(n));
  };
  const std::string program = e.ExecutableName();
  // Both the id and the program name add themselves and their lower-case forms; for example id
  // "Gimp" gives "Gimp" and "gimp".
  for (const std::string& n : {e.id, program}) {
    name(n);
    name(platform::AsciiLower(n));
  }
  // "org.example.Editor" keeps its settings as "Editor" or "editor" too.
  if (auto dot = e.id.find_last_of('.'); dot != std::string::npos) {
    name(e.id.substr(dot + 1));
    name(platform::AsciiLower(e.id.substr(dot + 1)));
  }
  const std::string config = platform::ShellFolder(platform::shell::AppData);
  const std::string data = platform::DataHomeFolder();
  const std::string home = platform::HomeFolder();
  std::vector<std::string> folders;
  auto add = [&](const std::string& f) {
    if (platform::IsFolder(f) && std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  };
  // Searches in a set order: the AppData shell folder, the data home, ~/.var/app under the raw id
  // or program name (unfiltered), then hidden folders in the home. Only existing folders are kept,
  // and each one only once.
  for (const auto& n : names) add(platform::FolderJoin(config, n));
  for (const auto& n : names) add(platform::FolderJoin(data, n));
  for (const std::string& n : {e.id, program}) add(platform::FolderJoin(home, ".var/app/" + n));
  for (const auto& n : names) add(platform::FolderJoin(home, "." + n));
  return folders;
}

std::vector<Application> InstalledApplications(const std::vector<std::string>& folders) {
  std::vector<Application> apps;
  std::vector<std::string> seen;
  for (const auto& folder : folders) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error_code overloads make a missing or unreadable folder end its walk quietly, keeping
    // the files found before the error.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    // Sorted so that the first file for a repeated id is the same on every run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      // The id of a file in a sub-folder joins the folders with "-".
      std::string id = f.lexically_relative(folder).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      // The id is marked seen before the entry is read or filtered, so a later file with the same
      // id is skipped even when this one is left off.
      seen.push_back(id);
      auto entry = ReadDesktopEntry(f.string(), id);
      if (!entry || HiddenOrSystemTool(*entry) || ExcludedByName(entry->name)) continue;
      auto data = DataFoldersOf(*entry);
      if (data.empty()) continue;
      apps.push_back({std::move(*entry), std::move(data)});
    }
  }
  // stable_sort keeps menu-folder order among names that differ only in case.
  std::stable_sort(apps.begin(), apps.end(), [](const Application& a, const Application& b) {
    return platform::AsciiLower(a.entry.name) < platform::AsciiLower(b.entry.name);
  });
  return apps;
}

std::string AutomaticRoot() { return platform::ShellFolder(platform::shell::AppData); }

std::string NodeText(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  auto slash = f.find_last_of('/');
  // Trailing slashes go first: "/home/u/.config/" gives ".config". A lone "/" stays "/", and a
  // name with no slash is returned whole.
  return slash == std::string::npos || f.size() == 1 ? f : f.substr(slash + 1);
}

std::string ManualDescription(const std::string& applicationName, const std::string& folder) {
  return applicationName + " - " + NodeText(folder) + " folder";
}

std::string AutomaticDescription(const std::string& folder) { return NodeText(folder) + " Application folder"; }

bool AddThisFolder(settings::TSECURITYINI& ini, platform::UserPort& port, engine::MonitorList& list,
                   const std::string& description, const std::string& folder, bool withSubfolders) {
  port.SetBusyCursor(true);
  settings::FolderMonitors monitors(ini, port);
  const bool added = list.AddFromSource(monitors, description, folder, withSubfolders).has_value();
  port.SetBusyCursor(false);
  // AddFromSource's empty result is reported as the folder already being included.
  port.ShowMessage({}, added ? description + AddedForBackup : std::string(AlreadyIncluded));
  return added;
}

}  // namespace sources
