#pragma once
// Where a run's archive goes: a folder (one archive, or a split set when it
// is too large), an FTP server, or CD/DVD discs. Each delivery builds the
// archive where it needs it, takes it on, and writes its own block of the
// run's catalog text, so the run does not choose by bare numbers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/Choices.h"

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace engine {

class TDeviceLog;
struct BackupDestinations;

// The setting Backupto.
using settings::Destination;

// Builds the run's archive at fileName. spanning: 0 one file, 1 a set of
// disc volumes, 2 a split set in a folder; firstVolumeSize: the first
// volume's size in a disc set; announceSetup: show the "Archive Setup....."
// step, which only a single archive to a folder has.
using ArchiveBuilder =
    std::function<void(const std::string& fileName, int spanning, std::uint64_t firstVolumeSize, bool announceSetup)>;

struct DeliveryRun {
  std::string archiveName;  // the file name, "BACKUP-....HKN"
  std::string temp;         // the run's temporary work folder, ending in "/"
  std::uint64_t bytesFound = 0;
  const ArchiveBuilder& build;
  std::vector<std::string>& catalogText;
  std::vector<std::string>& burnList;  // the volumes the archiver began, for discs
};

// What became of the archive.
struct DeliveryResult {
  DeliveryResult(bool kept = false, std::string failure = {}, std::string builtAt = {})
      : kept(kept), failure(std::move(failure)), builtAt(std::move(builtAt)) {}
  // The archive outlives the run's temporary work folder somewhere (a disc
  // write is never known to have succeeded here).
  bool kept = false;
  // Why the archive did not reach its destination; empty when it did, or
  // when no archive was asked for (spanning declined).
  std::string failure;
  // Where the undelivered archive was built, when it was.
  std::string builtAt;
  // The other volumes of an undelivered set, kept beside it.
  std::vector<std::string> alsoBuilt;
  // Where a disc's files can be found again (catalog's disc field).
  std::string location;

  static DeliveryResult Delivered() { return {true, {}, {}}; }
};

class Delivery {
 public:
  virtual ~Delivery() = default;
  // Builds and delivers the archive, writing the catalog block.
  virtual DeliveryResult Deliver(DeliveryRun& run) = 0;
};

struct DeliveryServices {
  settings::TSECURITYINI& ini;
  platform::UserPort& port;
  TDeviceLog& deviceLog;
  const BackupDestinations& destinations;
};

// The delivery for the setting Backupto; nullptr for a value that names
// none (no archive is written then).
std::unique_ptr<Delivery> MakeDelivery(Destination backupTo, const DeliveryServices& services);

std::unique_ptr<Delivery> MakeFolderDelivery(const DeliveryServices& services);
std::unique_ptr<Delivery> MakeFtpDelivery(const DeliveryServices& services);
std::unique_ptr<Delivery> MakeDiscDelivery(const DeliveryServices& services);

}  // namespace engine
