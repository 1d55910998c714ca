#pragma once
// File selection: which files a backup run takes from each folder monitor,
// the monitor counts, and the lists and totals a run collects. One TDatamod
// serves one list build (a run, a recount) and is dropped after it.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/PathList.h"
#include "platform/DateTime.h"
#include "platform/FileSearch.h"
#include "platform/UserPort.h"
#include "settings/SecurityIni.h"

namespace engine {

// Run types as the settings store them in BackupType.
inline constexpr int RunAllFiles = static_cast<int>(settings::BackupType::AllFiles);
inline constexpr int RunChangedFiles = static_cast<int>(settings::BackupType::ChangedFiles);

// What one monitor's selection search found, for the monitor's block of
// the run's catalog text.
struct MonitorSearch {
  int monitor = 0;
  std::string folder;         // BackupPath as stored
  bool folderExists = false;  // looked at after the search
  std::uint64_t filesFound = 0;
  std::uint64_t bytesFound = 0;
};
using CatalogBlockWriter = std::function<void(const MonitorSearch&)>;

// Summed over every search of a run as found, before duplicates are dropped,
// so two monitors on one folder count its files twice.
struct RunTotals {
  std::uint64_t filesFound = 0;
  std::uint64_t bytesFound = 0;
};

struct FinalRunList {
  PathList files;               // what the archiver receives
  std::uint64_t byteTotal = 0;  // current sizes of those files
};

class TDatamod {
 public:
  // workingFolder ends in "/"; stop ends any search between two entries.
  TDatamod(settings::TSECURITYINI& ini, std::string workingFolder, platform::UserPort& port, std::stop_token stop = {});

  // lastbackupdate's date with lastbackuptime's time, local. Missing keys
  // give the never-backed-up moment.
  platform::TDateTime LastBackupMoment();
  // The changed-after threshold from LastBackupMoment; nullopt when there
  // has been no backup, and then an incremental count or run takes every
  // file rather than none.
  std::optional<std::time_t> ChangedAfter();

  // The count of the monitor list: the whole tree of folder, only changed
  // files when BackupType is 1. Paths go into CurrentMonitorFiles without
  // clearing it first, so a recount of every monitor collects them all.
  std::uint64_t CountFolder(const std::string& folder);

  // Selection of monitor n for a run of the given type: search, the catalog
  // block through appendCatalogBlock, FileCount for a changed-files run, the
  // run totals, the monitor's listing (ListMonitor) and its files onto the
  // run list. false when stopped, which leaves the run's lists unfinished.
  bool SelectMonitor(int n, int runType, const CatalogBlockWriter& appendCatalogBlock);
  // Status line, every file of monitor n's folder into MonitorListing, and
  // the listing written to catalog/filelists/Job<n>.lst. false when stopped
  // (the previous listing file then stays). A failed write throws
  // std::system_error.
  bool ListMonitor(int n);

  // The files of the monitors that were there at the last catalogued run
  // and are gone now, by path in byte order. Only monitors whose folder
  // was searched whole this time count: an offline drive deletes nothing.
  const std::vector<std::string>& DeletedSinceLastRun() const { return deleted_; }
  // Makes this run's listings the ones the next run compares with; called
  // once the run is catalogued, so a stopped or empty run loses no deletion.
  void KeepRunListings();

  // For the other sources of a run (system snapshot, network folder).
  void AddToRun(std::string path) { runList_.push_back(std::move(path)); }
  void AddToTotals(std::uint64_t files, std::uint64_t bytes);

  // The run list sorted with duplicates dropped, each file's current size
  // summed. A file that has gone since the search is left out of both: it
  // cannot be in the backup, and the figures say what the archiver got.
  FinalRunList MakeFinalRunList() const;

  PathList& CurrentMonitorFiles() { return currentMonitor_; }
  const PathList& MonitorSelection() const { return selection_; }
  const PathList& MonitorListing() const { return listing_; }
  const std::vector<std::string>& RunList() const { return runList_; }
  const RunTotals& Totals() const { return totals_; }
  // How the latest search ended; a listing failure ends only that search.
  const platform::FileSearchResult& LastSearch() const { return lastSearch_; }

 private:
  struct Monitor {
    std::string folder;
    bool subFolders = false;
  };
  Monitor ReadMonitor(int n);
  // Compares monitor n's listing with the one of the last catalogued run.
  void NoteDeletions(int n, std::vector<std::string> paths);
  // One search of folder into list (not cleared here); with everyFile, the
  // same walk also puts every file there, whatever changedAfter says.
  const platform::FileSearchResult& BuildList(const std::string& folder, bool subFolders,
                                              std::optional<std::time_t> changedAfter, PathList& list,
                                              PathList* everyFile = nullptr);

  settings::TSECURITYINI& ini_;
  std::string workingFolder_;
  platform::UserPort& port_;
  std::stop_token stop_;
  PathList currentMonitor_, selection_, listing_;
  std::vector<std::string> runList_;
  RunTotals totals_;
  platform::FileSearchResult lastSearch_;
  int listedMonitor_ = -1;  // the monitor listing_ already holds from its selection
  std::vector<std::string> deleted_;
  struct RunListing {
    int monitor;
    std::vector<std::string> lines;  // the folder, then its files in byte order
  };
  std::vector<RunListing> runListings_;
};

}  // namespace engine
