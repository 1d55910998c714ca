#pragma once
// Restoring the monitored files as they were at a moment, for both front
// ends: each archive of the chain is read (its names, and its run's record
// of deleted files), FilesAt says which archive gives each file, then each
// archive restores its files through the Restore page's logic, one after
// the other. Passwords are asked per archive through the user port;
// progress and stop go as for one archive's restore.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "restore/PointInTime.h"
#include "restore/RestorePage.h"

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace restore {

// A page window whose restore timer is only noted: there is no dialog to
// close first, so the caller carries on with RestoreTimer at once.
class ImmediateRestoreWindow : public RestoreWindow {
 public:
  void StartRestoreTimer() override { timer = true; }
  bool timer = false;
};

// What restores of one or more archives did.
struct RestoreTally {
  std::size_t done = 0, passed = 0, failed = 0;
  std::uint64_t bytes = 0;  // of the files taken
  std::string where;        // the folder restored into; empty: their own places
  void Add(const TRestorePage& page);
};

// Restore Archive of the page's checked files, then RestoreTimer when a
// password dialog came first. True when the restore ran (and was tallied);
// false when it was refused or the dialog cancelled.
bool RestoreChecked(TRestorePage& page, ImmediateRestoreWindow& window, std::stop_token stop, RestoreTally& tally);

class TMomentRestore {
 public:
  struct Services {
    platform::UserPort& port;
    settings::TSECURITYINI& ini;
    std::string workingFolder;  // with a trailing separator
    std::function<void(const std::string&)> deviceLog;
    // Called before each archive is opened: a password given once for
    // the command holds for each archive anew.
    std::function<void()> beforeArchive = {};
  };

  explicit TMomentRestore(Services services);

  // Reads every archive of chain (an encrypted one asks for its password).
  // Throws std::runtime_error naming an archive that could not be read, or
  // whose record could not be read.
  void ReadChain(Chain chain);

  // The chain as read: the full backup first.
  Chain chain;
  Snapshot snapshot;
  // For each archive of the chain: how many files it holds, and the stored
  // names the moment takes from it.
  std::vector<std::size_t> held;
  std::vector<std::vector<std::string>> taken;

  // Each archive that gives files is listed again with exactly those
  // checked and handed to restoreOne, in chain order; restoreOne returns
  // false to end the restore there.
  using RestoreOne = std::function<bool(TRestorePage& page, ImmediateRestoreWindow& window, std::size_t index)>;
  void Restore(const RestoreOne& restoreOne);

  // The whole moment under folder ("/": every file back to its place), in
  // the restore mode saved for the Restore page.
  struct Outcome {
    RestoreTally tally;
    bool refused = false;  // an archive's restore did not start (no target, the password dialog cancelled)
    bool stopped = false;  // stopped on request
    bool complete = true;  // every file taken came back, from sound archives
  };
  Outcome RestoreUnder(const std::string& folder, std::stop_token stop);

 private:
  void Open(TRestorePage& page, std::size_t index);

  Services s_;
  // The password each archive took while its record was read, so it is
  // not asked for a second time when the archive restores.
  std::vector<std::optional<std::string>> passwords_;
};

// The note for an archive of the chain without a record of deleted files.
std::string NoDeletionRecordText(const std::string& runName);
// Why a window cannot restore the chain from here (the catalog's runs
// whose archives went to a disc or an FTP server are not in a folder);
// empty when it can.
std::string ChainProblemText(const Chain& chain);

// A line for the end of a moment's restore.
std::string MomentOutcomeText(const TMomentRestore::Outcome& outcome);

}  // namespace restore
