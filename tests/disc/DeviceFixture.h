#pragma once
// A device object over a layer whose drives a test chooses: scripted ones,
// or the virtual writer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptedDrive.h"
#include "disc/ScsiDevice.h"

namespace disc::test {

class DeviceFixture : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedDrive> drive = std::make_shared<ScriptedDrive>();
  std::shared_ptr<FixedDrives> source = std::make_shared<FixedDrives>();
  std::unique_ptr<PassThrough> layer;
  std::unique_ptr<TSCSIDevice> device;
  std::vector<std::string> messages;

  static DriveSlot SlotFor(std::shared_ptr<platform::ScsiTransport> transport, std::array<std::uint8_t, 40> inquiry,
                           std::uint8_t adapter = 1, std::string name = "sr0") {
    DriveSlot slot;
    slot.adapter = adapter;
    slot.inquiry = inquiry;
    slot.shortName = std::move(name);
    slot.transport = std::move(transport);
    return slot;
  }

  // Scans with the scripted drive at 1:0:0 named sr0 (or the slots added).
  void Start(std::array<std::uint8_t, 40> inquiry = InquiryOf(5, "VENDOR  ", "PRODUCT         ", "1.00")) {
    source->Add(SlotFor(drive, inquiry));
    StartWithSources();
  }
  void StartWithSources() {
    layer = std::make_unique<PassThrough>(std::vector<std::shared_ptr<DriveSource>>{source});
    device = std::make_unique<TSCSIDevice>(*layer);
    device->OnDebugMessage = [this](TSCSIDevice&, const std::string& m, int) { messages.push_back(m); };
    ASSERT_TRUE(device->InitializeAndScan(true, ""));
  }
  void Select() {
    ASSERT_FALSE(device->DeviceList().empty());
    ASSERT_TRUE(device->SelectDevice(device->DeviceList()[0]));
    drive->ClearSent();
  }
};

}  // namespace disc::test
