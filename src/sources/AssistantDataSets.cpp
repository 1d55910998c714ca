/*
 * Backs the assistant's two tick lists, one of the user's data folders and one of system folders.
 * Clicks fill in labels and hints, and ticked entries are turned into folders and added as
 * monitors. Ticks are kept in two files in the working folder, with one "1" or "0" line per entry.
 * Apply adds everything ticked, rebuilds the list, saves the ticks, and reports what was added and
 * which entries have no folder here.
 */
#include "sources/AssistantDataSets.h"

#include "engine/MonitorList.h"
#include "platform/Paths.h"
#include "platform/ShellFolders.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"

namespace sources {
namespace {

template <std::size_t N>
std::vector<std::string> TickLines(const std::array<bool, N>& ticks) {
  std::vector<std::string> lines;
  for (bool t : ticks) lines.push_back(t ? "1" : "0");
  return lines;
}

// A line missing from a short file unticks its entry.
template <std::size_t N>
bool ReadTicks(const std::string& file, std::array<bool, N>& ticks) {
  std::vector<std::string> lines;
  try {
    lines = platform::ReadTextLines(file);
  } catch (const std::exception&) {
    // Any read failure returns false with ticks left as they were.
    return false;
  }
  // A file holding "1" and "0" with N of 4 gives true, false, false, false. Any line other than
  // exactly "1" unticks its entry.
  for (std::size_t i = 0; i < N; ++i) ticks[i] = i < lines.size() && lines[i] == "1";
  return true;
}

}  // namespace

void TAssistant::MyDataClick(std::size_t entry) {
  // Clicks past the list are ignored.
  if (entry >= MyDataList.size()) return;
  myDataLabel = std::string("     ") + MyDataList[entry].listText;
  myDataHint = MyDataList[entry].hint;
}

void TAssistant::MySystemDataClick(std::size_t entry) {
  if (entry >= SystemFoldersList.size()) return;
  systemLabel = SystemFoldersList[entry].label;
  systemHint = SystemFoldersList[entry].hint;
}

// The entry is not range-checked, so callers pass an index below MyDataList.size(). A missing
// registry value gives empty, which Apply reports as unavailable.
std::string TAssistant::MyDataFolder(std::size_t entry) {
  return s_.registry
      .ReadString(platform::RegistryRoot::CurrentUser, platform::ShellFoldersKey, MyDataList[entry].shellValue)
      .value_or("");
}

std::string TAssistant::SystemFolder(std::size_t entry) const {
  const std::string& root = s_.system.root;
  std::string folder;
  // Entry numbers follow SystemFoldersList order. Entry 0, the working folder, is returned without
  // the existence check.
  switch (entry) {
    case 0:
      return s_.workingFolder;
    // Cursor themes live among the icon themes.
    case 1:
      folder = root + "/usr/share/icons";
      break;
    case 2:
      folder = root + "/usr/lib/firmware";
      break;
    case 3:
      // Falls back to Downloads in the home folder when the user-dirs setting gives none.
      folder = platform::XdgUserDir("DOWNLOAD", platform::FolderJoin(platform::HomeFolder(), "Downloads"));
      break;
    // What every installed package was set up with; the trailing separator
    // is the list's own, kept so that the folder text is what it was.
    case 4:
      folder = root + "/var/lib/dpkg/info/";
      break;
    case 5:
      folder = root + "/usr/share/doc";
      break;
    case 6:
      folder = root + "/usr/share/sounds";
      break;
    case 7:
      folder = root + "/usr/share/themes";
      break;
    case 8:
      folder = root + "/etc/security";
      break;
    case 9:
      folder = s_.system.SystemFolder();
      break;
    // The libraries kept for older 32-bit programs.
    case 10:
      folder = root + "/usr/lib32";
      break;
    case 11:
      folder = root + "/usr/lib";
      break;
    default:
      return {};
  }
  // A folder that does not exist gives empty, so Apply lists its entry as unavailable.
  return platform::IsFolder(folder) ? folder : std::string();
}

TAssistant::ApplyReport TAssistant::Apply(engine::MonitorList& list) {
  s_.port.SetBusyCursor(true);
  ApplyReport report;
  settings::FolderMonitors monitors(s_.ini, s_.port);
  auto add = [&](const char* description, const std::string& folder, bool subfolders) {
    // No folder here: a monitor of an empty path would only ever report a
    // missing folder.
    if (folder.empty()) {
      report.unavailable.push_back(description);
      return;
    }
    // An empty result from AddFromSource, which means an already included folder, counts as
    // neither added nor unavailable.
    if (auto n = list.AddFromSource(monitors, description, folder, subfolders)) report.added.push_back(*n);
  };
  try {
    for (std::size_t i = 0; i < MyDataList.size(); ++i)
      if (myData[i]) add(MyDataList[i].description, MyDataFolder(i), true);
    for (std::size_t i = 0; i < SystemFoldersList.size(); ++i)
      if (systemFolders[i]) {
        const std::string folder = SystemFolder(i);
        // Every system folder is watched with subfolders except the one equal to
        // s_.system.SystemFolder(), which is watched alone.
        add(SystemFoldersList[i].description, folder, folder != s_.system.SystemFolder());
      }
    // Runs only when every add has succeeded, so the ticks are saved only after a complete pass.
    list.Rebuild();
    SaveTicks();
  } catch (...) {
    s_.port.SetBusyCursor(false);
    throw;
  }
  s_.port.SetBusyCursor(false);
  return report;
}

bool TAssistant::LoadTicks() {
  if (!ReadTicks(s_.workingFolder + MyDataTicksFile, myData)) return false;
  // When this second file fails, myData keeps what the first file gave it.
  return ReadTicks(s_.workingFolder + SystemTicksFile, systemFolders);
}

void TAssistant::SaveTicks() const {
  platform::WriteTextLines(s_.workingFolder + MyDataTicksFile, TickLines(myData));
  platform::WriteTextLines(s_.workingFolder + SystemTicksFile, TickLines(systemFolders));
}

}  // namespace sources
