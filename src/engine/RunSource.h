#pragma once
// What a backup run takes besides the monitors: the system snapshot and the
// network server folder. Each source writes its own block of the run's
// catalog text and brings its files; the run treats them all alike instead
// of a branch of its own for each.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace settings {
class TSECURITYINI;
}

namespace engine {

struct RunContribution {
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  // The source ran and its figures belong in the run totals (a source may
  // write a catalog block and still bring nothing).
  bool counted = false;
};

class RunSource {
 public:
  virtual ~RunSource() = default;
  // Appends its block to the catalog text and returns its files.
  // changedAfter: an incremental run's threshold; nullopt takes every file.
  virtual RunContribution Collect(std::optional<std::time_t> changedAfter, std::vector<std::string>& catalogText,
                                  std::stop_token stop) = 0;
  // Once the run is catalogued: whether its archive is kept somewhere that
  // outlives the run, and the source paths the archive holds.
  virtual void AfterCatalogued(bool /*archiveKept*/, const std::vector<std::string>& /*archived*/) {}
};

// Makes the system snapshot source, where this computer has one.
using SnapshotSourceFactory = std::function<std::unique_ptr<RunSource>(settings::TSECURITYINI&)>;

// The run's sources in the run's order: the system snapshot when section
// SystemState's BackupSystemState is set (from snapshot, or, without one,
// a source that says in the catalog that none could be taken), then the
// network server folder when section NetworkServer's Enabled is set.
std::vector<std::unique_ptr<RunSource>> RunSourcesFor(settings::TSECURITYINI& ini,
                                                      const SnapshotSourceFactory& snapshot);

// The catalog line of a run that was to take a snapshot and had no tool.
inline constexpr const char* NoSnapshotTool =
    "WARNING! A system state snapshot was asked for, but this computer has no snapshot tool. None was added to "
    "this backup.";

}  // namespace engine
