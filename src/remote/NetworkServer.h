#pragma once
// The network server role: this computer backs up a folder that the other
// computers of the network write their archives into. The setup dialog's
// logic and the network step of a backup run.

#include <cstdint>
#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace remote {

struct NetworkServerSettings {
  bool enabled = false;
  int backupType = 0;  // 0: changed files only; 1: all files, deleted after the backup
  std::string path;
};
NetworkServerSettings LoadNetworkServer(settings::TSECURITYINI& ini);

// The setup dialog without its window: the fields as the controls hold them.
class TNetworkForm {
 public:
  // Opening: the fields from the settings.
  explicit TNetworkForm(settings::TSECURITYINI& ini);

  bool IsNetworkServer = false;
  int RadioGroup1 = 0;
  std::string BackupPath;
  // The choice and the folder field are usable only while the box is ticked.
  bool ChoicesEnabled() const { return IsNetworkServer; }
  // The folder browser's choice (empty: cancelled, the field stays).
  void FolderChosen(const std::string& folder);

  struct ServerStatus {
    std::string text;
    bool red = false;
  };
  // "Done": writes the fields, shows the message and gives the main
  // window's server status line. "Cancel" writes nothing.
  ServerStatus Done(platform::UserPort& port);

  static constexpr const char* IsServerText = "This Computer is a Backup Server";
  static constexpr const char* IsNotServerText = "This Computer is not a Backup Server";

 private:
  settings::TSECURITYINI& ini_;
};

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

}  // namespace remote
