/*
 * Tests the device object over the pass-through layer. The areas covered are scanning with no
 * drives, adapter and device-type requests answered from the scanned table, device-id parsing and
 * selection, drive quirks chosen from inquiry strings, CDB bits such as the LUN and the immediate
 * bit, the write-mode probe, error text after failures, and the ten-second command wait. Most
 * tests use the fixture: it registers a scripted drive in a fixed source, builds the layer and
 * device, and scans. Select then picks the first listed drive and clears the recorded commands, so
 * later checks see only the test's own commands. Further groups drive the sysfs/SG_IO source
 * through a temporary sysfs tree with injected system calls, and through a real drive where one
 * opens.
 */
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DeviceFixture.h"
#include "disc/DriveQuirks.h"
#include "disc/DriveSources.h"
#include "disc/MediaType.h"
#include "disc/VirtualWriter.h"
#include "platform/OpticalDrives.h"
#include "support/TempDir.h"

namespace disc {
namespace {

using test::DeviceFixture;
// Gives the shared fixture a suite name of its own; it adds no members.
class DiscDevice : public DeviceFixture {};
using test::InquiryOf;

// Uses a source with no drives at all: the scan fails, the layer stays uninitialised and the list
// stays empty.
TEST(DiscLayer, WithoutDrivesNothingIsInitialisedAndCommandsReachNoDrive) {
  PassThrough layer({std::make_shared<test::FixedDrives>()});
  TSCSIDevice device(layer);
  EXPECT_FALSE(device.InitializeAndScan(true, ""));
  EXPECT_FALSE(device.ASPIInitialized());
  EXPECT_TRUE(device.DeviceList().empty());
  // The request carries only a CDB length; with nothing initialised it is answered NotInitialized
  // without reaching any drive.
  SRB_ExecSCSICmd srb;
  srb.SRB_CDBLen = 6;
  device.ExecuteCommand(srb, 5000);
  EXPECT_EQ(srb.SRB_Status, ss::NotInitialized);
  EXPECT_EQ(layer.SupportInfo(), 0xE800u);
}

// Start scans but does not select, so commands must stop at the device.
TEST_F(DiscDevice, NoSelectedDriveGivesNotInitialisedWithoutSending) {
  Start();
  // Drops the commands sent during the scan, so SentWith(0x00) can only show a TEST UNIT READY
  // sent by this test.
  drive->ClearSent();
  EXPECT_FALSE(device->DriveSelected());
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_TRUE(drive->SentWith(0x00).empty());
}

TEST_F(DiscDevice, AdapterAndDeviceTypeQueriesAnswerFromTheTable) {
  Start();
  EXPECT_EQ(layer->SupportInfo(), 0x0102u);  // adapters 0 and 1; complete
  SRB_HAInquiry ha;
  ha.SRB_HaId = 1;
  layer->SendRequest(ha);
  EXPECT_EQ(ha.SRB_Status, ss::Comp);
  EXPECT_EQ(ha.HA_Count, 2);
  EXPECT_EQ(ha.HA_SCSI_ID, 7);
  EXPECT_EQ(ha.HA_ManagerId.size(), 16u);
  EXPECT_EQ(ha.HA_MaxTransferLength, 0xFF0000u);
  // HA_Count is 2, so adapter id 2 lies outside the table and gets InvalidHa.
  ha.SRB_HaId = 2;
  layer->SendRequest(ha);
  EXPECT_EQ(ha.SRB_Status, ss::InvalidHa);

  SRB_GDEVBlock type;
  type.SRB_HaId = 1;
  layer->SendRequest(type);
  EXPECT_EQ(type.SRB_Status, ss::Comp);
  EXPECT_EQ(type.SRB_DeviceType, 5);
  // Only target 0 of adapter 1 holds the scripted drive; target 1 answers NoDevice with device
  // type 1Fh.
  type.SRB_Target = 1;
  layer->SendRequest(type);
  EXPECT_EQ(type.SRB_Status, ss::NoDevice);
  EXPECT_EQ(type.SRB_DeviceType, 0x1F);

  // This request kind is not completed by the layer; the test expects its status to be left
  // Pending.
  SRB_GetDiskInfo disk;
  layer->SendRequest(disk);
  EXPECT_EQ(disk.SRB_Status, ss::Pending);
}

// Each entry reads "adapter:target:lun,name: vendor product revision", with the inquiry fields
// copied unchanged, padding included.
TEST_F(DiscDevice, DeviceListEntriesCarryAddressShortNameAndIdentity) {
  auto writeOnce = std::make_shared<test::ScriptedDrive>();
  source->Add(SlotFor(drive, InquiryOf(5, "VENDOR  ", "PRODUCT         ", "1.00")));
  // The second drive is at adapter 3, reports peripheral type 4 and has an empty short name. Its
  // entry therefore shows "?" for the name and ends in " (not supported)".
  source->Add(SlotFor(writeOnce, InquiryOf(4, "WORM    ", "OLD WRITER      ", "0.1 "), 3, ""));
  StartWithSources();
  ASSERT_EQ(device->DeviceList().size(), 2u);
  EXPECT_EQ(device->DeviceList()[0], "1:0:0,sr0: VENDOR  PRODUCT         1.00");
  EXPECT_EQ(device->DeviceList()[1], "3:0:0,?: WORM    OLD WRITER      0.1  (not supported)");
  // A write-once drive can still be selected.
  EXPECT_TRUE(device->SelectDevice(device->DeviceList()[1]));
  // Selection takes its type, address and name from the chosen slot; an empty name stays empty
  // here and does not become "?".
  EXPECT_EQ(device->PeripheralType(), 4);
  EXPECT_EQ(device->SelectedAddress().adapter, 3);
  EXPECT_EQ(device->DriveLetter(), "");
  EXPECT_TRUE(device->SelectDevice(device->DeviceList()[0]));
  EXPECT_EQ(device->DriveLetter(), "sr0");
}

// The scan inside Start runs with DoDebug false, so no lines are sent; only the rescan after
// DoDebug is set sends them.
TEST_F(DiscDevice, ScanLinesGoOutOnlyWithDoDebug) {
  Start();
  EXPECT_TRUE(messages.empty());
  device->DoDebug = true;
  device->RescanDevices();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], ">>> SGIOASPI");
  EXPECT_EQ(messages[1], ">>> TALLOWICK SG_IO  (SGIO 0)");
  EXPECT_EQ(messages[2], ">>> TALLOWICK SG_IO  (SGIO 1)");
}

// Each case pairs an id that must be refused with whether the refusal is reported. Only the empty
// id is refused without a message.
TEST_F(DiscDevice, SelectDeviceRejectsIdsThatNameNoDrive) {
  Start();
  struct Case {
    const char* id;
    bool reported;
  };
  // Covers a missing name part, no comma, a non-numeric adapter, a non-numeric target, and a
  // well-formed address with no drive at it.
  for (const Case c : {Case{"", false}, Case{"1:0:", true}, Case{"1:0:0", true}, Case{"a:0:0,sr0:", true},
                       Case{"1:x:0,sr0:", true}, Case{"1:1:0,sr1: NOBODY", true}}) {
    messages.clear();
    EXPECT_FALSE(device->SelectDevice(c.id)) << c.id;
    EXPECT_FALSE(device->DriveSelected()) << c.id;
    EXPECT_EQ(device->DeviceId(), "") << c.id;
    if (c.reported)
      EXPECT_EQ(messages, std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"}) << c.id;
    else
      EXPECT_TRUE(messages.empty());
  }
  // Only the address before the comma is matched: the short name "E" and the trailing text differ
  // from the entry, yet 1:0:0 is selected.
  EXPECT_TRUE(device->SelectDevice("1:0:0,E: whatever follows"));
  EXPECT_EQ(device->SelectedAddress().adapter, 1);
  EXPECT_EQ(device->SelectedAddress().target, 0);
  EXPECT_EQ(device->SelectedAddress().lun, 0);
}

// The adapter field may have more than one digit; an id with adapter 254 is refused by the parser.
TEST(DiscLayer, DeviceIdsWithHostNumbersAboveNine) {
  DeviceAddress a;
  ASSERT_TRUE(ParseDeviceId("12:3:1,sr2: X", a));
  EXPECT_EQ(a.adapter, 12);
  EXPECT_EQ(a.target, 3);
  EXPECT_EQ(a.lun, 1);
  EXPECT_FALSE(ParseDeviceId("254:0:0,sr0:", a));
}

// Peripheral type 0 leaves the drive out of the list. Naming its address directly is refused with
// the same message as an unknown id.
TEST_F(DiscDevice, ADiskDriveIsNoCdDrive) {
  Start(InquiryOf(0, "DISK    ", "HARD DRIVE      ", "1.00"));
  // A disk is not listed, and selecting its address is refused.
  EXPECT_TRUE(device->DeviceList().empty());
  EXPECT_FALSE(device->SelectDevice("1:0:0,sr0: DISK"));
  EXPECT_EQ(messages.back(), "INVALID DEVICE ID / NOT A CD OR DVD DRIVE");
}

TEST(DiscQuirks, ByProductAndVendor) {
  struct Case {
    const char* vendor;
    const char* product;
    DriveQuirks expected;
  };
  // Products are matched on the whole 16-byte field. "DVR-1040" and "CD-W512EBX" begin like listed
  // products, yet they get no quirk. TDK is matched by vendor whatever the product.
  const Case cases[] = {
      {"ANY     ", "CD-W512EB       ", {.underrunProtected = true}},
      {"ANY     ", "CRX175E         ", {.lsV = true}},
      {"ANY     ", "CD-RW  CRX800E  ", {.lsV = true}},
      {"ANY     ", "CDRW321040X     ", {.noImmediateCdClose = true}},
      {"ANY     ", "DVD-RW  DVR-103 ", {.slowReady = true}},
      {"ANY     ", "DVD-RW  DVR-104 ", {.slowReady = true}},
      {"ANY     ", "DVD-RW  DVR-1040", {}},
      {"ANY     ", "UJDA750         ", {.slowReady = true, .slowReadyProcessWide = true}},
      {"TDK     ", "WHATEVER        ", {.slowReady = true, .slowReadyProcessWide = true}},
      {"ANY     ", "CD-W512EBX      ", {}},
  };
  // Each flag is compared on its own, so a failure names the product and the flag that differs.
  for (const auto& c : cases) {
    const DriveQuirks q = QuirksFor(c.vendor, c.product);
    EXPECT_EQ(q.underrunProtected, c.expected.underrunProtected) << c.product;
    EXPECT_EQ(q.lsV, c.expected.lsV) << c.product;
    EXPECT_EQ(q.noImmediateCdClose, c.expected.noImmediateCdClose) << c.product;
    EXPECT_EQ(q.slowReady, c.expected.slowReady) << c.product;
    EXPECT_EQ(q.slowReadyProcessWide, c.expected.slowReadyProcessWide) << c.product;
  }
}

// The underrun quirk alone, with no capability page answered, is enough for UnderrunProtection.
TEST_F(DiscDevice, UnderrunQuirkCountsAsCapability) {
  Start(InquiryOf(5, "ANY     ", "CD-W512EB       ", "1.00"));
  Select();
  EXPECT_TRUE(device->Can(cap::UnderrunProtection));
}

// The last detected media type is process-wide state that CloseTrackSession reads, so it is set
// before each call.
TEST_F(DiscDevice, CloseWithoutTheImmediateBitOnlyForCdMediaOfTheQuirkDrive) {
  Start(InquiryOf(5, "ANY     ", "CDRW321040X     ", "1.00"));
  Select();
  drive->Accept(0x5B);
  SetLastDetectedMediaType(media::CdR);
  device->CloseTrackSession(true, 2, 0);
  SetLastDetectedMediaType(media::DvdR);
  device->CloseTrackSession(true, 2, 0);
  const auto sent = drive->SentWith(0x5B);
  ASSERT_EQ(sent.size(), 2u);
  // CLOSE TRACK/SESSION byte 1 keeps the immediate bit 0 for CD-R on this quirk drive and sets it
  // to 1 for DVD-R.
  EXPECT_EQ(sent[0].cdb[1], 0);
  EXPECT_EQ(sent[1].cdb[1], 1);
}

// Gives the slot LUN 1; the list entry's third field shows it.
TEST_F(DiscDevice, TheLunGoesIntoTheTopBitsOfCdbByteOne) {
  DriveSlot slot = SlotFor(drive, InquiryOf(5, "VENDOR  ", "PRODUCT         ", "1.00"));
  slot.lun = 1;
  source->Add(slot);
  StartWithSources();
  ASSERT_EQ(device->DeviceList()[0].substr(0, 6), "1:0:1,");
  Select();
  drive->Accept(0x5B);
  device->CloseTrackSession(true, 2, 0);
  // LUN 1 shifted into bits 7–5 gives 20h, and with the immediate bit this makes 21h.
  EXPECT_EQ(drive->SentWith(0x5B)[0].cdb[1], 0x21);
}

// MODE SENSE (10) data has an 8-byte header, so page 05h starts at byte 8. The byte values 85h and
// 32h give page code 05h with the top bit set, and page length 32h.
TEST_F(DiscDevice, WriteModeProbeSetsTheBitsOfTheAcceptedPages) {
  // A page 05h at byte 8 with some drive values that must survive.
  std::vector<std::uint8_t> sense(8 + 52, 0);
  sense[8] = 0x85;
  sense[9] = 0x32;
  sense[8 + 2] = 0x41;
  sense[8 + 3] = 0xC4;
  sense[8 + 4] = 0x08;
  sense[8 + 7] = 0x55;  // host application code
  sense[8 + 8] = 0x20;  // session format
  sense[8 + 9] = 0x01;
  sense[8 + 5] = 0x10;
  drive->Answer(0x5A, sense);
  // MODE SELECT is refused with sense 5/26/00 whenever write type 3 is in the low nibble of page
  // byte 2; every other write type is accepted.
  drive->On(0x55, [](const platform::ScsiCommand& c) {
    // Refuses raw writing.
    return (c.data[8 + 2] & 0x0F) == 3 ? test::ScriptedDrive::Refusal(5, 0x26, 0) : platform::ScsiResult{};
  });
  Start();
  ASSERT_TRUE(device->SelectDevice(device->DeviceList()[0]));
  // Write types 1 and 2 were accepted and 3 refused, so the modes found are Tao and Sao.
  EXPECT_EQ(device->WriteModes(), wm::Tao | wm::Sao);
  const auto selects = drive->SentWith(0x55);
  ASSERT_EQ(selects.size(), 3u);
  // The write type (page byte 2) and data block type (page byte 4) of each MODE SELECT, in the
  // order sent.
  const std::uint8_t expected[3][3] = {{1, 0}, {2, 0}, {3, 1}};
  for (int i = 0; i < 3; ++i) {
    const auto& page = selects[i].dataOut;
    ASSERT_GE(page.size(), 8u + 16u);
    // The top two bits of the page code byte are cleared before the page is sent back.
    EXPECT_EQ(page[8] & 0x3F, 0x05);
    EXPECT_EQ(page[8 + 2], expected[i][0]);
    EXPECT_EQ(page[8 + 3], 0);
    EXPECT_EQ(page[8 + 4], expected[i][1]);
    EXPECT_EQ(page[8 + 5], 0x10);  // left as the drive reported it
    EXPECT_EQ(page[8 + 7], 0x55);
    EXPECT_EQ(page[8 + 8], 0);
    EXPECT_EQ(page[8 + 9], 0);
    EXPECT_EQ(page[8 + 14], 0x00);
    // Bytes 14–15 are sent as 0096h (150) although the drive reported 0. Bytes 3, 8 and 9 are
    // cleared, while bytes 5 and 7 keep the drive's values.
    EXPECT_EQ(page[8 + 15], 0x96);
  }
}

// Sense 2/04/01 becomes "NOT READY (...)" text, and its ASC is kept as LastAsc.
TEST_F(DiscDevice, AFailedCommandLeavesItsTextSenseAndLunBits) {
  Start();
  Select();
  drive->Refuse(0x00, 0x02, 0x04, 0x01);
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_EQ(device->LastError(), "NOT READY (LOGICAL UNIT IS IN PROCESS OF BECOMING READY)");
  EXPECT_EQ(device->LastAsc(), 0x04);
  // A Busy status with no sense data sets the busy flag and "TARGET BUSY", and LastAsc becomes 0.
  drive->On(0x00, [](const platform::ScsiCommand&) {
    platform::ScsiResult r;
    r.status = platform::scsi_status::Busy;
    return r;
  });
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_TRUE(device->Busy());
  EXPECT_EQ(device->LastError(), "TARGET BUSY");
  // A later success clears both the error text and the busy flag.
  EXPECT_EQ(device->LastAsc(), 0);
  drive->Accept(0x00);
  EXPECT_TRUE(device->TestUnitReady());
  EXPECT_EQ(device->LastError(), "");
  EXPECT_FALSE(device->Busy());
}

// INQUIRY is filled from the data kept at scan time; no 12h command reaches the drive.
TEST_F(DiscDevice, InquiryIsAnsweredFromTheScanWithoutTheDrive) {
  Start(InquiryOf(5, "VENDOR  ", "PRODUCT         ", "1.00"));
  Select();
  std::array<std::uint8_t, 128> answer{};
  ASSERT_TRUE(device->Inquiry(answer));
  // Bytes 8–35 hold the 8-byte vendor, 16-byte product and 4-byte revision fields.
  EXPECT_EQ(std::string(answer.begin() + 8, answer.begin() + 36), "VENDOR  PRODUCT         1.00");
  EXPECT_TRUE(drive->SentWith(0x12).empty());
}

// Uses the virtual writer with a blank CD-R in place of a scripted drive, so a command can be made
// to hang.
TEST(DiscTimeout, ACommandThatNeverCompletesIsAbortedAfterTenSeconds) {
  testing_support::TempDir dir;
  auto writer = std::make_shared<VirtualWriter>(dir.path());
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  PassThrough layer({std::make_shared<VirtualDriveSource>(std::vector{writer})});
  TSCSIDevice device(layer);
  ASSERT_TRUE(device.InitializeAndScan(true, ""));
  ASSERT_TRUE(device.SelectDevice(device.DeviceList()[0]));
  // The next command never completes, so only the device's own wait can end ExecuteCommand.
  writer->HangNextCommand();
  SRB_ExecSCSICmd srb;
  srb.SRB_Flags = srbflag::EventNotify;
  srb.SRB_CDBLen = 6;
  const auto start = std::chrono::steady_clock::now();
  device.ExecuteCommand(srb, 5000);  // below 10 s: the wait is 10 s
  const auto waited = std::chrono::steady_clock::now() - start;
  // The 5000 ms argument does not shorten the wait: it lasts at least 10 s and under 15 s.
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(15));
  // A timeout is reported through the SRB status and host-adapter status only; LastError stays
  // empty.
  EXPECT_EQ(srb.SRB_Status, ss::Err);
  EXPECT_EQ(srb.SRB_HaStat, hastat::Timeout);
  EXPECT_EQ(device.LastError(), "");
  // The drive works again afterwards.
  EXPECT_TRUE(device.TestUnitReady());
}

}  // namespace
}  // namespace disc

namespace disc {
namespace {

// A sysfs tree with one drive, sr1 at 4:0:2:0.
class DiscSgIoDrives : public ::testing::Test {
 protected:
  // Removed with its contents when the fixture ends, so each test builds a fresh tree.
  testing_support::TempDir dir;
  void SetUp() override {
    namespace fs = std::filesystem;
    // The folder name is host:channel:target:lun, here host 4, channel 0, target 2, LUN 0.
    const fs::path device = fs::path(dir.path()) / "devices" / "4:0:2:0";
    fs::create_directories(device);
    std::ofstream(device / "vendor") << "KERNEL\n";
    std::ofstream(device / "model") << "SYSFS MODEL\n";
    const fs::path block = fs::path(dir.path()) / "class" / "block" / "sr1";
    fs::create_directories(block);
    // The relative device link is how sr1 leads to 4:0:2:0. Listing shows it as "4:2:0", with the
    // channel left out.
    fs::create_symlink(fs::relative(device, block), block / "device");
  }
};

// Open fails with EACCES and the other calls are never reached. One message is expected across
// both the scan and ReinitializeTransport.
TEST_F(DiscSgIoDrives, ADriveThatCannotBeOpenedIsReportedOnce) {
  // The three calls are, in order, open, ioctl and close, injected in place of the system ones.
  platform::SgIoTransport::SystemCalls calls{[](const char*, int) {
                                               errno = EACCES;
                                               return -1;
                                             },
                                             [](int, unsigned long, void*) { return -1; }, [](int) { return 0; }};
  auto source = std::make_shared<SgIoDriveSource>(dir.path(), "/dev", calls);
  PassThrough layer({source});
  TSCSIDevice device(layer);
  std::vector<std::pair<std::string, int>> messages;
  device.OnDebugMessage = [&](TSCSIDevice&, const std::string& m, int kind) { messages.emplace_back(m, kind); };
  EXPECT_FALSE(device.InitializeAndScan(true, ""));
  EXPECT_FALSE(device.ReinitializeTransport());
  ASSERT_EQ(messages.size(), 1u);
  // The error message is built from the node path and errno, and it points to the cdrom group.
  EXPECT_EQ(messages[0].first, CannotOpenDriveText("/dev/sr1", EACCES));
  EXPECT_EQ(messages[0].second, msg::Error);
  EXPECT_NE(messages[0].first.find("cdrom GROUP"), std::string::npos);
}

// Open returns descriptor 7. The ioctl answers only INQUIRY (12h) with data, and every other
// command succeeds with untouched buffers.
TEST_F(DiscSgIoDrives, AnOpenedDriveIsListedWithItsInquiryAndAddress) {
  int opens = 0, closes = 0;
  platform::SgIoTransport::SystemCalls calls{[&](const char* path, int) {
                                               EXPECT_STREQ(path, "/dev/sr1");
                                               ++opens;
                                               return 7;
                                             },
                                             [](int, unsigned long, void* argument) {
                                               auto& hdr = *static_cast<sg_io_hdr_t*>(argument);
                                               auto* data = static_cast<std::uint8_t*>(hdr.dxferp);
                                               // Writes peripheral type 5 and the 28 identity bytes
                                               // at offset 8. The list shows these and not the
                                               // sysfs vendor and model.
                                               if (hdr.cmdp[0] == 0x12) {
                                                 data[0] = 5;
                                                 std::memcpy(data + 8, "DRIVEVENMODEL NAME HERE 1.02", 28);
                                               }
                                               return 0;
                                             },
                                             [&](int) {
                                               ++closes;
                                               return 0;
                                             }};
  PassThrough layer({std::make_shared<SgIoDriveSource>(dir.path(), "/dev", calls)});
  TSCSIDevice device(layer);
  ASSERT_TRUE(device.InitializeAndScan(true, ""));
  ASSERT_EQ(device.DeviceList().size(), 1u);
  // Uses the address from sysfs, "4:2:0", with the identity from INQUIRY.
  EXPECT_EQ(device.DeviceList()[0], "4:2:0,sr1: DRIVEVENMODEL NAME HERE 1.02");
  EXPECT_EQ(opens, 1);
  // One open and one close during the scan show that the probe handle does not stay open.
  EXPECT_EQ(closes, 1);  // the probe handle is closed after the scan
  ASSERT_TRUE(device.SelectDevice(device.DeviceList()[0]));
  EXPECT_EQ(device.DriveLetter(), "sr1");
  // Close-after-command lets go of the node after each command.
  layer.SetCloseAfterCommand(true);
  // With close-after-command, each command opens and closes the node, so one TEST UNIT READY adds
  // one close.
  const int before = closes;
  EXPECT_TRUE(device.TestUnitReady());
  EXPECT_EQ(closes, before + 1);
}

}  // namespace
}  // namespace disc

namespace disc {
namespace {

// Skipped when no drive is found under sysfs, or when the scan fails, for example because of
// missing permissions.
TEST(DiscRealDrive, IsListedAndIdentifiedWhereOneIsUsable) {
  if (platform::FindOpticalDrives().empty()) GTEST_SKIP() << "no CD/DVD drive under /sys/class/block";
  PassThrough layer({std::make_shared<SgIoDriveSource>()});
  TSCSIDevice device(layer);
  std::vector<std::string> messages;
  device.OnDebugMessage = [&](TSCSIDevice&, const std::string& m, int) { messages.push_back(m); };
  // The first message, usually the open error, is shown in the skip reason.
  if (!device.InitializeAndScan(true, ""))
    GTEST_SKIP() << "no drive could be opened: " << (messages.empty() ? std::string("?") : messages[0]);
  ASSERT_FALSE(device.DeviceList().empty());
  const std::string entry = device.DeviceList()[0];
  EXPECT_NE(entry.find(",sr"), std::string::npos) << entry;
  ASSERT_TRUE(device.SelectDevice(entry)) << entry;
  EXPECT_EQ(device.DriveLetter().substr(0, 2), "sr");
  EXPECT_TRUE(device.PeripheralType() == 5 || device.PeripheralType() == 4);
}

}  // namespace
}  // namespace disc
