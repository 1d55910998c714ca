#pragma once
// The main window's monitor list (JObList) as data: one row per monitor
// with the number of files the next backup would take from its folder, and
// the totals over every distinct file found. Rebuilt after start-up, a
// save, a delete and a backup run; pasted and added monitors are appended
// without touching the totals until the next rebuild.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/WatchedCounts.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "settings/SecurityIni.h"

namespace engine {

struct MonitorRow {
  std::string description;  // "Monitor Description"
  std::uint64_t count = 0;  // "Number of Backup files in this Monitor"
};

struct MonitorTotals {
  std::uint64_t files = 0;  // distinct files over all monitors
  std::uint64_t bytes = 0;  // their sizes now
  // The file total as shown: a plain number.
  std::string FileText() const { return std::to_string(files); }
  // The size total as shown; nullopt when it is too long to show, and the
  // window then keeps the text it has.
  std::optional<std::string> SizeTotalText() const;
};

// Every file in folder and all its sub-folders, whatever the backup type:
// what a save stores as FileCount. A missing folder has none.
std::uint64_t CountAllFiles(const std::string& folder);

class MonitorList {
 public:
  MonitorList(settings::TSECURITYINI& ini, std::string workingFolder, platform::UserPort& port)
      : ini_(ini), workingFolder_(std::move(workingFolder)), port_(port) {}

  // Clears and refills the rows and the totals. Counts follow BackupType
  // (only changed files with 1) and always take the sub-folders. false when
  // stopped; the list is then left as it was. The size total is what the
  // count read, with no second pass over the files.
  bool Rebuild(std::stop_token stop = {});
  // For a program that stays running and rebuilds every minute: the trees
  // are kept between rebuilds and only folders the system reports changed
  // are read again; the rows and totals stay what a full walk gives. note
  // is told once when a folder cannot be watched (the device log).
  void WatchFolders(std::function<void(const std::string&)> note);

  // The count the next backup would take from folder: the second column.
  std::uint64_t CountForRow(const std::string& folder);
  void AppendRow(std::string description, std::uint64_t count);

  // Paste, then append the new monitor's row; returns its number.
  int Paste(settings::FolderMonitors& monitors);
  // A monitor from another part of the program, with its row; nullopt
  // (and no row) when a monitor already has exactly this folder.
  std::optional<int> AddFromSource(settings::FolderMonitors& monitors, const std::string& description,
                                   const std::string& folder, bool includeSubdirectories);

  const std::vector<MonitorRow>& Rows() const { return rows_; }
  const MonitorTotals& Totals() const { return totals_; }

 private:
  settings::TSECURITYINI& ini_;
  std::string workingFolder_;
  platform::UserPort& port_;
  bool RebuildWatched(std::stop_token stop);

  std::vector<MonitorRow> rows_;
  MonitorTotals totals_;
  std::unique_ptr<WatchedCounts> watched_;
};

}  // namespace engine
