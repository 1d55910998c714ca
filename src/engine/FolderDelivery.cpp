// A run's archive into the backup folder: one archive, or a split set when
// the data are more than the archive size setting allows.

#include <algorithm>

#include "engine/ArchiveOptions.h"
#include "engine/Catalog.h"
#include "engine/Delivery.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

class FolderDelivery : public Delivery {
 public:
  explicit FolderDelivery(const DeliveryServices& s) : s_(s) {}

  DeliveryResult Deliver(DeliveryRun& run) override {
    const std::string backupPath = s_.ini.Read(settings::keys::BackupPath);
    const std::string target = platform::FolderJoin(backupPath, run.archiveName);
    if (SpanningNeeded(static_cast<int>(s_.ini.Read(settings::keys::DefaultArchiveSize)), run.bytesFound)) {
      run.catalogText.push_back("This is a Multiple Archive fileset written to Path");
      run.catalogText.push_back("The Archives on the disks are named as follows");
      run.catalogText.push_back(DashedLine);
      run.build(target, 2, 0, false);
      // The last volume was begun under a numbered name and took the set's
      // own name when the set was finished: name it as it is on disk.
      if (!run.burnList.empty()) {
        const auto last = std::find(run.catalogText.rbegin(), run.catalogText.rend(), " - " + run.burnList.back());
        if (last != run.catalogText.rend()) *last = " - " + target;
        run.burnList.back() = target;
      }
      run.catalogText.push_back(DashedLine);
      return DeliveryResult::Delivered();
    }
    run.catalogText.push_back("Single Archive file written to Path");
    run.catalogText.push_back(DashedLine);
    run.catalogText.push_back(" - " + target);
    run.catalogText.push_back(DashedLine);
    s_.port.SetStatus("Setting up the Archive.....");
    run.build(target, 0, 0, true);
    s_.port.SetStatus("Finished Backup.....");
    return DeliveryResult::Delivered();
  }

 private:
  DeliveryServices s_;
};

}  // namespace

std::unique_ptr<Delivery> MakeFolderDelivery(const DeliveryServices& services) {
  return std::make_unique<FolderDelivery>(services);
}

}  // namespace engine
