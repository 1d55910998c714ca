#include "engine/MonitorList.h"

#include <filesystem>

#include "engine/Datamod.h"
#include "engine/Operation.h"
#include "engine/SizeText.h"
#include "platform/FileSearch.h"
#include "settings/KeyTable.h"
#include "settings/Keys.h"

namespace engine {

namespace keys = settings::keys;
using settings::sections::Job;

std::optional<std::string> MonitorTotals::SizeTotalText() const { return SizeText(bytes); }

std::uint64_t CountAllFiles(const std::string& folder) {
  // An empty folder would be searched from the file-system root.
  if (folder.empty()) return 0;
  platform::FileSearchOptions options;
  options.root = folder;
  options.includeSubFolders = true;
  return platform::SearchFiles(options, {}).filesFound;
}

bool MonitorList::Rebuild(std::stop_token stop) {
  // A recount comes from a timer: while another operation runs it simply
  // waits for the next tick.
  Operation operation(Operation::Recount);
  if (!operation.Held()) return false;
  if (watched_) return RebuildWatched(stop);
  TDatamod datamod(ini_, workingFolder_, port_, stop);
  std::vector<MonitorRow> rows;
  const int jobs = settings::HighestMonitor(ini_);
  for (int n = 0; n <= jobs; ++n) {
    const std::string section = Job(n);
    // CountFolder keeps adding to the same list, so it ends up holding
    // every monitor's files once.
    const std::uint64_t count = datamod.CountFolder(ini_.Read(section, keys::job::BackupPath));
    if (stop.stop_requested()) return false;
    // A monitor without a name is listed without one, not as "Folder Monitor".
    rows.push_back({ini_.Read(section, keys::job::Description, ""), count});
  }
  MonitorTotals totals;
  const PathList& found = datamod.CurrentMonitorFiles();
  totals.files = found.Count();
  // The sizes the count itself just read: asking every file again would be
  // a second pass over a tree that may hold hundreds of thousands of files,
  // every minute.
  totals.bytes = found.FoundBytes();
  rows_ = std::move(rows);
  totals_ = totals;
  return true;
}

void MonitorList::WatchFolders(std::function<void(const std::string&)> note) {
  watched_ = std::make_unique<WatchedCounts>(std::move(note));
}

bool MonitorList::RebuildWatched(std::stop_token stop) {
  std::optional<std::time_t> changedAfter;
  if (ini_.Read(keys::BackupType) == settings::BackupType::ChangedFiles)
    changedAfter = TDatamod(ini_, workingFolder_, port_).ChangedAfter();
  std::vector<std::string> roots, descriptions;
  const int jobs = settings::HighestMonitor(ini_);
  for (int n = 0; n <= jobs; ++n) {
    roots.push_back(ini_.Read(Job(n), keys::job::BackupPath));
    descriptions.push_back(ini_.Read(Job(n), keys::job::Description, ""));
  }
  auto counts = watched_->Count(roots, changedAfter, stop);
  if (!counts) return false;
  std::vector<MonitorRow> rows;
  for (std::size_t i = 0; i < roots.size(); ++i) rows.push_back({descriptions[i], counts->perRoot[i]});
  rows_ = std::move(rows);
  totals_ = {counts->files, counts->bytes};
  return true;
}

std::uint64_t MonitorList::CountForRow(const std::string& folder) {
  return TDatamod(ini_, workingFolder_, port_).CountFolder(folder);
}

void MonitorList::AppendRow(std::string description, std::uint64_t count) {
  rows_.push_back({std::move(description), count});
}

int MonitorList::Paste(settings::FolderMonitors& monitors) {
  const int p = monitors.Paste();
  const std::string section = Job(p);
  AppendRow(ini_.Read(section, keys::job::Description, ""), CountForRow(ini_.Read(section, keys::job::BackupPath)));
  return p;
}

std::optional<int> MonitorList::AddFromSource(settings::FolderMonitors& monitors, const std::string& description,
                                              const std::string& folder, bool includeSubdirectories) {
  auto n = monitors.AddFromSource(description, folder, includeSubdirectories, CountAllFiles);
  if (n) AppendRow(description, CountForRow(folder));
  return n;
}

}  // namespace engine
