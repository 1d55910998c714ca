/*
 * Sets the same drive sources as DiscWriter, then scans them with a temporary SCSI device. Each
 * entry found is marked writable only when it can be selected and reports any of the disc-writing
 * capability bits.
 */
#include "ui/DriveList.h"

#include <memory>

#include "disc/DriveSources.h"
#include "disc/PassThrough.h"
#include "disc/ScsiDevice.h"
#include "disc/VirtualWriter.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace ui {

std::vector<DriveChoice> ScanDrives(settings::TSECURITYINI& ini, const std::string& workingFolder,
                                    const std::function<void(const std::string&)>& log) {
  namespace keys = settings::keys;
  std::vector<std::shared_ptr<disc::DriveSource>> sources{std::make_shared<disc::SgIoDriveSource>()};
  if (ini.Read(keys::virtualwriter::Enabled)) {
    std::string folder = ini.Read(keys::virtualwriter::Folder);
    if (folder.empty()) folder = workingFolder + "Virtual writer/";
    auto writer = std::make_shared<disc::VirtualWriter>(folder);
    sources.push_back(std::make_shared<disc::VirtualDriveSource>(std::vector{writer}));
  }
  // Replaces the process's drive sources, including any set earlier by DiscWriter.
  disc::PassThrough::Process().SetSources(std::move(sources));
  disc::TSCSIDevice device;
  // log is captured by reference; this is valid because the device is destroyed when this function
  // returns.
  if (log) device.OnDebugMessage = [&log](disc::TSCSIDevice&, const std::string& text, int) { log(text); };
  std::vector<DriveChoice> drives;
  // A failed scan returns an empty list rather than an error.
  if (!device.InitializeAndScan(true, "")) return drives;
  using namespace disc::cap;
  // A drive that can only read has none of these bits and is marked as not writable.
  constexpr std::uint32_t writing =
      WriteCdR | WriteCdRw | WriteDvdR | WriteDvdRam | WriteDvdPlusRw | WriteDvdPlusR | WriteDvdPlusRDl;
  for (const auto& entry : device.DeviceList())
    drives.push_back({entry, device.SelectDevice(entry) && (device.Capabilities() & writing) != 0});
  return drives;
}

}  // namespace ui
