#pragma once
// The backup run: selects the files of every monitor, names and writes the
// archive (one file or a split set) to its destination, writes the catalog
// and records the moment for the next incremental run. What the window shows
// around it (timers, tray animation, light, totals) goes through the port.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/DeviceLog.h"
#include "engine/RunSource.h"
#include "platform/DateTime.h"

namespace archive {
class TArchiveEngine;
class TZipMod;
}  // namespace archive
namespace disc {
class BurnerController;
}
namespace platform {
class UserPort;
}
namespace remote {
class FtpClient;
}
namespace settings {
class TSECURITYINI;
}

namespace engine {

struct FinalRunList;
class TDatamod;

// An archive is written under this name beside its real one and renamed
// only when complete, so an interrupted run never leaves a partial archive
// under the name of a good one.
std::string PartialArchiveName(const std::string& archive);
// The partial archives an interrupted run left in folder.
std::vector<std::string> PartialArchives(const std::string& folder);

// Where discs and FTP uploads go, and where a snapshot comes from; without
// them no writer is available, the program's own FTP client is used, and no
// snapshot can be taken.
struct BackupDestinations {
  disc::BurnerController* burner = nullptr;
  std::function<std::unique_ptr<remote::FtpClient>()> ftpClient;
  // The system snapshot source, where the computer has a snapshot tool.
  SnapshotSourceFactory snapshotSource;
};

class TBackupRun {
 public:
  TBackupRun(settings::TSECURITYINI& ini, std::string workingFolder, TDeviceLog& deviceLog, platform::UserPort& port,
             BackupDestinations destinations = {});

  // Runs one backup of type 0 (all files) or 1 (changed files). false when
  // it was refused at the start (no backup folder, a run already going) or
  // ended with an error, which was shown; `Backingup` then stays set.
  // stop ends the run at the next file; the run is then left as an
  // interrupted one (Backingup set, nothing catalogued) and Stopped() says so.
  bool RunBackup(int runType, std::stop_token stop = {});
  bool Running() const { return running_; }
  bool Stopped() const { return stopped_; }
  // Files the last run took but could not put into its archive (each named
  // in the run's error list).
  std::size_t FailedFiles() const { return failedFiles_; }
  // Why the last run's archive did not reach its destination (it was then
  // kept, and the catalog says where); empty when it did.
  const std::string& DeliveryFailure() const { return deliveryFailure_; }
  // What the last run that made an archive did, for a one-line account.
  struct Summary {
    int number = 0;
    bool incremental = false;
    std::size_t files = 0;       // in the archive
    std::uint64_t bytesIn = 0;   // the files' sizes
    std::uint64_t bytesOut = 0;  // the archive's, every volume of a set
    std::string archiveName;
  };
  // Empty (number 0) when the last run made no archive.
  const Summary& LastSummary() const { return summary_; }
  // The clock the archive name is taken from.
  void SetClock(std::function<platform::TDateTime()> now) { now_ = std::move(now); }

  // The archive base name for run number n as the settings name it.
  static std::string BaseName(int number, bool incremental, const std::string& fileName, platform::TDateTime now);

  static constexpr const char* StoppedText =
      "The backup was stopped before it was complete. Nothing was catalogued, and earlier archives are as they were.";
  static constexpr const char* NoWriter = ">>> NO WRITER AVAILABLE - THE ARCHIVE WAS NOT WRITTEN TO DISC.";
  static constexpr const char* PowerOffQuestion =
      "Archive is complete. Windows is about to shutdown. Press Cancel to stop the shutdown";
  static constexpr const char* NoBackupPath =
      "WARNING! The Backup Path specified does not exist or is offline. Please check your setup before continuing. "
      "Backup Aborted.";

 private:
  struct RunState;
  // The steps of one run: the selection (monitors, then the run's sources,
  // then the final list and its totals), the archive and its delivery, and
  // the end (the moment of the run, the settings, the power-off question).
  bool Run(int runType);
  FinalRunList Select(int runType, TDatamod& datamod, RunState& run);
  bool ArchiveAndDeliver(const FinalRunList& final, std::uint64_t bytesFound, archive::TArchiveEngine& a,
                         archive::TZipMod& zipMod, RunState& run);
  void FinishRun();
  void OfferPowerOff();

  settings::TSECURITYINI& ini_;
  std::string working_;
  TDeviceLog& deviceLog_;
  platform::UserPort& port_;
  BackupDestinations destinations_;
  bool running_ = false;
  bool stopped_ = false;
  std::stop_token stop_;
  std::size_t failedFiles_ = 0;
  std::string deliveryFailure_;
  Summary summary_;
  std::function<platform::TDateTime()> now_ = platform::Now;
};

}  // namespace engine
