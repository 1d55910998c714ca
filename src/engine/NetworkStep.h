#pragma once
// The network step of a backup run: the files of the folder the network's
// computers write their backups into, and, when the server is set to, their
// removal once a kept archive holds them.

#include <cstdint>
#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace settings {
class TSECURITYINI;
}

namespace engine {

// What the network step took for the run.
struct NetworkStepResult {
  bool ran = false;           // "Enabled" was set
  bool folderExists = false;  // the folder was there to search
  bool deleteAfterBackup = false;
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  // Each file's size and last write time as the search saw them.
  struct Stamp {
    std::uint64_t size;
    std::time_t lastWrite;
  };
  std::vector<Stamp> stamps;
};

// The network step of a backup run: searches the server folder (only files
// changed after changedAfter with BackupType 0, nullopt taking every file;
// all files with 1) and appends its block to the run's catalog text. The
// caller adds the files to the run list and the counts to the run totals.
NetworkStepResult RunNetworkStep(settings::TSECURITYINI& ini, std::optional<std::time_t> changedAfter,
                                 std::vector<std::string>& catalogText, std::stop_token stop = {});

// With BackupType 1, after the archive holding the files has been written
// and closed without error and is kept (not only in the temporary work
// folder): deletes the server folder's files that went into it, and only
// those, and only while they are as the search saw them: a client may still
// be writing its archive into the folder. archived: the paths the archive
// took. Returns how many were deleted; one that cannot be deleted is left
// in place.
std::size_t DeleteBackedUpServerFiles(const NetworkStepResult& step, const std::vector<std::string>& archived);

}  // namespace engine
