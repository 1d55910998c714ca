// A run's archive to CD/DVD: one disc, or a set of volumes, one disc each,
// burned one after the other; without a writer the archive is built where
// the delivery takes it from, and the device log says why it goes no
// further.

#include <cmath>

#include "disc/BurnerController.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/Delivery.h"
#include "engine/DeviceLog.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

class DiscDelivery : public Delivery {
 public:
  explicit DiscDelivery(const DeliveryServices& s) : s_(s) {}

  DeliveryResult Deliver(DeliveryRun& run) override {
    if (!s_.destinations.burner || !s_.destinations.burner->WriterAvailable()) {
      s_.deviceLog.Append(TBackupRun::NoWriter);
      const std::string path = run.temp + run.archiveName;
      run.build(path, 0, 0, false);
      return {false, "No disc writer is available, so the archive was not written to disc.", path};
    }
    const disc::DiscFigures figures = s_.destinations.burner->Figures();
    if (!figures.unusable.empty()) {
      // No disc to write to: the archive is built all the same and kept.
      s_.deviceLog.Append(">>> DID NOT BURN, " + figures.unusable);
      const std::string path = run.temp + run.archiveName;
      run.build(path, 0, 0, false);
      return {false, "The archive was not written to disc: " + figures.unusable + ".", path};
    }
    return Burn(run);
  }

 private:
  // Each write is waited for, so a failed one keeps the archive and says why.
  DeliveryResult Burn(DeliveryRun& run) {
    disc::BurnerController& burner = *s_.destinations.burner;
    const disc::DiscFigures figures = burner.Figures();
    const std::string archivePath = run.temp + run.archiveName;
    const std::string dashed = DashedLine;
    const bool formatCD = s_.ini.Read(settings::keys::FormatCD);
    auto prepare = [&](bool finalize) {
      burner.PrepareDiscWrite(finalize);
      if (formatCD && burner.StartAutoQuickFormat()) burner.PrepareDiscWrite(false);
    };

    if (double(run.bytesFound) >= figures.freeSpace) {
      // The smallest k for which the rest of this disc and k more hold it; a
      // disc of no size cannot hold anything more, so one is asked for.
      std::uint64_t k = 1;
      if (figures.discSize > 0) {
        const double over = double(run.bytesFound) - (figures.discSize - figures.capacity);
        if (over > figures.discSize) k = std::uint64_t(std::ceil(over / figures.discSize));
      }
      const std::string question =
          "Your Current backup will span more than one " + figures.discSizeText + " Disk. You may need up to " +
          std::to_string(k) +
          " more blank disks (depending on the compression rate) to do this backup. All Disks have to be of the same "
          "size (MB). If you have the disks available, press YES to continue the backup, or else press NO.";
      if (s_.port.Ask({}, question, platform::Buttons::YesNo) != platform::Answer::Yes) return {};
      run.build(archivePath, 1, std::uint64_t(std::llround(figures.freeSpace)), false);
      s_.port.SetStatus("Finished Backup File Creation.....");
      if (!run.burnList.empty()) run.burnList.back() = archivePath;
      s_.port.SetStatus("Starting Burn Process .....");
      burner.PrepareDiscWrite(true);
      run.catalogText.push_back("This is a Multiple Volume Archive file written to CD/DVD");
      run.catalogText.push_back("The Archives on the disks are named as follows");
      run.catalogText.push_back(dashed);
      std::string failure;
      for (std::size_t i = 0; i < run.burnList.size(); ++i) {
        // The image and the drive belong to the previous write until it ends;
        // a volume that did not reach its disc ends the set.
        if (i == 0)
          burner.WaitForWrite();
        else
          failure = Failed(burner);
        if (!failure.empty()) break;
        burner.ClearImage();
        burner.InsertFile("/", run.burnList[i]);
        // Named as the disc holds it, at its root: the work folder it was
        // made in is gone once the run ends.
        run.catalogText.push_back(" - " + run.burnList[i].substr(run.burnList[i].rfind('/') + 1));
        if (i > 0) {
          burner.EjectTray();
          s_.port.Ask({}, "Please insert the next blank disk. Then click OK to continue", platform::Buttons::Ok);
          burner.CloseTray();
          prepare(true);
        }
        if (!burner.BurnImage()) {
          failure = Failed(burner, true);
          break;
        }
      }
      if (failure.empty()) failure = Failed(burner);
      run.catalogText.push_back(dashed);
      DeliveryResult result;
      if (!failure.empty()) {
        // Every volume stays: the set is only whole with all of them.
        result = {false, "The archive set could not be written to disc: " + failure, archivePath};
        for (const auto& volume : run.burnList)
          if (volume != archivePath) result.alsoBuilt.push_back(volume);
      } else {
        result = DeliveryResult::Delivered();
        result.location = burner.DiscLocation();
      }
      run.burnList.clear();
      return result;
    }
    run.build(archivePath, 0, 0, false);
    burner.ClearImage();
    burner.InsertFile("/", archivePath);
    prepare(false);
    std::string failure = burner.BurnImage() ? Failed(burner) : Failed(burner, true);
    run.catalogText.push_back("Single Archive file written to CD/DVD");
    run.catalogText.push_back(dashed);
    run.catalogText.push_back(" - " + run.archiveName);
    run.catalogText.push_back(dashed);
    if (!failure.empty()) return {false, "The archive could not be written to disc: " + failure, archivePath};
    DeliveryResult result = DeliveryResult::Delivered();
    result.location = burner.DiscLocation();
    return result;
  }

  // Waits for the write to end; its failure, empty when it succeeded.
  // notStarted: BurnImage refused, whose cause the writer may have given.
  static std::string Failed(disc::BurnerController& burner, bool notStarted = false) {
    burner.WaitForWrite();
    std::string failure = burner.WriteFailure();
    if (failure.empty() && notStarted) failure = "the write did not start";
    return failure;
  }

  DeliveryServices s_;
};

}  // namespace

std::unique_ptr<Delivery> MakeDiscDelivery(const DeliveryServices& services) {
  return std::make_unique<DiscDelivery>(services);
}

}  // namespace engine
