#include "engine/Datamod.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iterator>

#include "engine/Catalog.h"
#include "engine/DeletionRecord.h"
#include "platform/FileAttributes.h"
#include "platform/TextFile.h"
#include "settings/KeyTable.h"
#include "settings/Keys.h"

namespace engine {

namespace keys = settings::keys;
using settings::sections::Job;

TDatamod::TDatamod(settings::TSECURITYINI& ini, std::string workingFolder, platform::UserPort& port,
                   std::stop_token stop)
    : ini_(ini), workingFolder_(std::move(workingFolder)), port_(port), stop_(std::move(stop)) {}

platform::TDateTime TDatamod::LastBackupMoment() {
  auto date = platform::DateOf(ini_.Read(keys::LastBackupDate));
  auto time = platform::TimeOf(ini_.Read(keys::LastBackupTime));
  return {date.value + time.value};
}

std::optional<std::time_t> TDatamod::ChangedAfter() { return platform::ChangedAfterThreshold(LastBackupMoment()); }

void TDatamod::AddToTotals(std::uint64_t files, std::uint64_t bytes) {
  totals_.filesFound += files;
  totals_.bytesFound += bytes;
}

TDatamod::Monitor TDatamod::ReadMonitor(int n) {
  const std::string section = Job(n);
  // A record without the flag is one a delete left empty; those take the folder alone.
  return {ini_.Read(section, keys::job::BackupPath), ini_.Read(section, keys::job::IncludeSubdirectories) != 0};
}

const platform::FileSearchResult& TDatamod::BuildList(const std::string& folder, bool subFolders,
                                                      std::optional<std::time_t> changedAfter, PathList& list,
                                                      PathList* everyFile) {
  lastSearch_ = {};
  // An empty folder is the record a delete leaves behind; searching it from
  // the file-system root would back up the whole machine.
  if (folder.empty()) return lastSearch_;
  platform::FileSearchOptions options;
  options.root = folder;
  options.includeSubFolders = subFolders;
  if (!everyFile) {
    options.changedAfter = changedAfter;
    lastSearch_ = platform::SearchFiles(
        options, [&list](const platform::FoundFile& f) { list.Add(f.path, f.size); }, stop_);
    return lastSearch_;
  }
  // One walk for both lists: every file, and those changed after the moment.
  platform::FileSearchResult taken;
  const auto walk = platform::SearchFiles(
      options,
      [&](const platform::FoundFile& f) {
        everyFile->Add(f.path, f.size);
        if (changedAfter && f.changed < *changedAfter) return;
        list.Add(f.path, f.size);
        ++taken.filesFound;
        taken.bytesFound += f.size;
      },
      stop_);
  taken.end = walk.end;
  taken.error = walk.error;
  lastSearch_ = taken;
  return lastSearch_;
}

std::uint64_t TDatamod::CountFolder(const std::string& folder) {
  std::optional<std::time_t> changedAfter;
  if (ini_.Read(keys::BackupType) == settings::BackupType::ChangedFiles) changedAfter = ChangedAfter();
  return BuildList(folder, true, changedAfter, currentMonitor_).filesFound;
}

bool TDatamod::SelectMonitor(int n, int runType, const CatalogBlockWriter& appendCatalogBlock) {
  const Monitor monitor = ReadMonitor(n);
  std::optional<std::time_t> changedAfter;
  if (runType == RunChangedFiles) changedAfter = ChangedAfter();

  // One walk gives both the selection and the monitor's full listing, so a
  // run touches each entry of the folder once.
  currentMonitor_.Clear();
  selection_.Clear();
  listing_.Clear();
  listedMonitor_ = -1;
  const auto found = BuildList(monitor.folder, monitor.subFolders, changedAfter, currentMonitor_, &listing_);
  if (found.end == platform::SearchEnd::Cancelled) return false;
  listedMonitor_ = n;
  selection_ = currentMonitor_;

  if (appendCatalogBlock) {
    std::error_code ec;
    const bool exists = !monitor.folder.empty() && std::filesystem::is_directory(monitor.folder, ec);
    appendCatalogBlock({n, monitor.folder, exists, found.filesFound, found.bytesFound});
  }
  if (runType == RunChangedFiles)
    ini_.Write(Job(n), keys::job::FileCount, int(std::min<std::uint64_t>(found.filesFound, INT_MAX)));
  AddToTotals(found.filesFound, found.bytesFound);
  if (!ListMonitor(n)) return false;
  for (const auto& e : selection_.Entries()) runList_.push_back(e.path);
  return true;
}

bool TDatamod::ListMonitor(int n) {
  port_.SetStatus("Please Be Patient ......... Checking " + ini_.Read(Job(n), keys::job::Description) +
                  " for new files....................");
  if (listedMonitor_ != n) {
    const Monitor monitor = ReadMonitor(n);
    listing_.Clear();
    if (BuildList(monitor.folder, monitor.subFolders, std::nullopt, listing_).end == platform::SearchEnd::Cancelled)
      return false;
  }
  listedMonitor_ = -1;
  const CatalogPaths catalog{workingFolder_};
  std::vector<std::string> paths = listing_.Paths();
  platform::WriteTextLines(catalog.FileList(n), paths);
  NoteDeletions(n, std::move(paths));
  return true;
}

void TDatamod::NoteDeletions(int n, std::vector<std::string> paths) {
  const std::string folder = ReadMonitor(n).folder;
  std::error_code ec;
  if (folder.empty() || lastSearch_.end != platform::SearchEnd::Complete || !std::filesystem::is_directory(folder, ec))
    return;
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> before;
  const std::string previous = CatalogPaths{workingFolder_}.RunFileList(n);
  if (std::filesystem::exists(previous, ec)) before = platform::ReadTextLines(previous);
  // A monitor moved to another folder has deleted nothing of the old one.
  if (!before.empty() && before.front() == folder) {
    before.erase(before.begin());
    std::sort(before.begin(), before.end());
    std::vector<std::string> merged;
    auto gone = GonePaths(before, paths);
    std::merge(deleted_.begin(), deleted_.end(), gone.begin(), gone.end(), std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    deleted_ = std::move(merged);
  }
  paths.insert(paths.begin(), folder);
  runListings_.push_back({n, std::move(paths)});
}

void TDatamod::KeepRunListings() {
  const CatalogPaths catalog{workingFolder_};
  for (const auto& listing : runListings_)
    platform::WriteTextLines(catalog.RunFileList(listing.monitor), listing.lines);
  runListings_.clear();
}

FinalRunList TDatamod::MakeFinalRunList() const {
  PathList all;
  for (const auto& path : runList_) all.Add(path);
  FinalRunList result;
  for (const auto& e : all.Entries()) {
    auto info = platform::GetFileInfo(e.path);
    // A path past the system's limit cannot be looked at by name; it goes
    // on to the archiver, which names it in the run's errors instead of it
    // vanishing from the run between the walk and the archive.
    if (!info && e.path.size() >= PATH_MAX) result.files.Add(e.path, 0);
    if (!info || (info->attributes & platform::faArchive) == 0) continue;
    result.files.Add(e.path, info->size);
    result.byteTotal += info->size;
  }
  return result;
}

}  // namespace engine
