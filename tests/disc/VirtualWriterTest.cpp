/*
 * Drives the virtual writer through the ordinary device layer, the way a program would. Each test
 * builds a fresh writer in a temporary folder, lists it through a PassThrough layer and selects it
 * on a TSCSIDevice. It then sends commands and checks both the device's answers and the image and
 * state files the writer keeps. Open can be called again to rebuild the three objects on the same
 * folder, which is how a restart is tested. Insert puts in a new blank disc of the chosen medium.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "disc/DriveSources.h"
#include "disc/MediaType.h"
#include "disc/ScsiDevice.h"
#include "disc/VirtualWriter.h"
#include "support/TempDir.h"

namespace disc {
namespace {

// The virtual writer as the only drive of a layer, selected.
class DiscVirtualWriter : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::shared_ptr<VirtualWriter> writer;
  std::unique_ptr<PassThrough> layer;
  std::unique_ptr<TSCSIDevice> device;

  void SetUp() override { Open(); }
  void Open() {
    // The device is dropped first, then the layer it was built on, so the device never outlives
    // that layer.
    device.reset();
    layer.reset();
    // A new writer on the same folder: whatever the previous one left there is what it finds.
    writer = std::make_shared<VirtualWriter>(dir / "vw");
    layer = std::make_unique<PassThrough>(
        std::vector<std::shared_ptr<DriveSource>>{std::make_shared<VirtualDriveSource>(std::vector{writer})});
    device = std::make_unique<TSCSIDevice>(*layer);
    ASSERT_TRUE(device->InitializeAndScan(true, ""));
    ASSERT_EQ(device->DeviceList().size(), 1u);
    ASSERT_TRUE(device->SelectDevice(device->DeviceList()[0]));
  }
  // With the default capacity of 0, the disc reports its medium's standard capacity, as the
  // profile test checks.
  void Insert(VirtualMedium medium, std::uint32_t capacity = 0) { ASSERT_TRUE(writer->NewBlankDisc(medium, capacity)); }
  // Each byte depends on its position and on its sector, so a shifted or swapped sector shows up.
  // Because 7 × 2048 is a multiple of 256, the first byte of sector n is seed + n: for example,
  // 100 for sector 1 with seed 99.
  static std::vector<std::uint8_t> Sectors(std::uint16_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> data(count * 2048u);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 2048);
    return data;
  }
  // Reads the image file directly, without going through the drive. A read past the end of the
  // file gives an empty string.
  std::string ImageBytes(std::uint32_t lba, std::uint16_t count) {
    std::ifstream in(writer->ImagePath(), std::ios::binary);
    in.seekg(std::streamoff(lba) * 2048);
    std::string bytes(count * 2048u, '\0');
    in.read(bytes.data(), bytes.size());
    return in ? bytes : std::string();
  }
  std::string Error() { return device->LastError(); }
};

// The whole list entry is fixed, and the drive name inside it is what DriveLetter returns.
TEST_F(DiscVirtualWriter, IsListedLikeARealDrive) {
  EXPECT_EQ(device->DeviceList()[0], "0:0:0,vw0: VIRTUAL Backup Writer   1.00");
  EXPECT_EQ(device->DriveLetter(), "vw0");
  EXPECT_EQ(device->PeripheralType(), 5);
  EXPECT_TRUE(device->Can(cap::WriteCdR));
  EXPECT_TRUE(device->Can(cap::WriteDvdR));
  EXPECT_TRUE(device->Can(cap::WriteDvdPlusRw));
  EXPECT_TRUE(device->Can(cap::UnderrunProtection));
  EXPECT_TRUE(device->Can(cap::TestWrite));
  EXPECT_EQ(device->WriteModes(), wm::Tao | wm::Sao | wm::Raw);
  EXPECT_EQ(device->DeviceMaxWriteSpeed, 5540);
}

TEST_F(DiscVirtualWriter, EveryMediumHasItsProfileAndABlankDiscIsEmpty) {
  struct Case {
    VirtualMedium medium;
    int code;
    int status;
    bool erasable;
  };
  // Only the restricted-overwrite DVD-RW and the DVD-RAM report status 2 while blank; the others
  // report 0. The erasable flag follows rewritability, except that DVD-RAM reports it false.
  const Case cases[] = {{VirtualMedium::CdR, media::CdR, 0, false},
                        {VirtualMedium::CdRw, media::CdRw, 0, true},
                        {VirtualMedium::DvdR, media::DvdR, 0, false},
                        {VirtualMedium::DvdRwSequential, media::DvdRwSequential, 0, true},
                        {VirtualMedium::DvdRwRestricted, media::DvdRwRestricted, 2, true},
                        {VirtualMedium::DvdPlusR, media::DvdPlusR, 0, false},
                        {VirtualMedium::DvdPlusRw, media::DvdPlusRw, 0, true},
                        {VirtualMedium::DvdRam, media::DvdRam, 2, false}};
  for (const auto& c : cases) {
    Insert(c.medium);
    EXPECT_EQ(device->DetectMediaType(), c.code) << InfoOf(c.medium).name;
    DiscInformation info;
    ASSERT_TRUE(device->ReadDiscInformation(info));
    EXPECT_EQ(info.discStatus, c.status) << InfoOf(c.medium).name;
    EXPECT_EQ(info.erasable, c.erasable) << InfoOf(c.medium).name;
    std::uint32_t capacity = 0;
    // The capacity from READ FORMAT CAPACITIES is the medium's own, for every kind.
    ASSERT_TRUE(device->ReadFormatCapacities(capacity));
    EXPECT_EQ(capacity, InfoOf(c.medium).capacity) << InfoOf(c.medium).name;
  }
  // ATIP only on CD media, with the disc kind in byte 6.
  Insert(VirtualMedium::CdRw);
  std::vector<std::uint8_t> atip(26);
  ASSERT_TRUE(device->ReadTocPmaAtip(true, 4, 0, atip));
  EXPECT_EQ(atip[6] & 0xC0, 0xC0);
  Insert(VirtualMedium::DvdR);
  // A DVD has no ATIP, so the same request fails.
  EXPECT_FALSE(device->ReadTocPmaAtip(true, 4, 0, atip));
}

TEST_F(DiscVirtualWriter, SectorsReadBackThroughReadAndTheImageFile) {
  Insert(VirtualMedium::CdR);
  // 27 and 5 sectors are written back to back, then read as one run of 32.
  const auto first = Sectors(27, 1), second = Sectors(5, 99);
  ASSERT_TRUE(device->Write10(0, 27, first)) << Error();
  ASSERT_TRUE(device->Write10(27, 5, second)) << Error();
  std::vector<std::uint8_t> back(32 * 2048);
  ASSERT_TRUE(device->Read10(0, 32, back)) << Error();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), back.begin() + first.size()));
  EXPECT_EQ(ImageBytes(27, 5), std::string(second.begin(), second.end()));
  // The image holds exactly what was recorded, with no room kept for the rest of the disc.
  EXPECT_EQ(std::filesystem::file_size(writer->ImagePath()), 32u * 2048u);
}

TEST_F(DiscVirtualWriter, RefusesWhatADriveRefuses) {
  // A CD-R of only 100 sectors, so its end is close at hand.
  Insert(VirtualMedium::CdR, 100);
  const auto data = Sectors(4, 3);
  // On a blank disc only address 0 is writable.
  EXPECT_FALSE(device->Write10(8, 4, data));
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)");
  ASSERT_TRUE(device->Write10(0, 4, data));
  EXPECT_FALSE(device->Write10(2, 4, data));  // behind the next writable address
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)");
  // 98 + 4 runs past the 100-sector end, which draws a different refusal from a wrong address.
  EXPECT_FALSE(device->Write10(98, 4, data));
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (LOGICAL BLOCK ADDRESS OUT OF RANGE)");
  std::vector<std::uint8_t> back(4 * 2048);
  EXPECT_FALSE(device->Read10(4, 1, back));  // not written
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (LOGICAL BLOCK ADDRESS OUT OF RANGE)");
  // Blanking is refused on a write-once CD-R.
  EXPECT_FALSE(device->Blank(1, true));
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (INCOMPATIBLE MEDIUM INSTALLED)");

  // Ejecting opens the tray: until the next load the drive is not ready, reads fail and the media
  // type is unknown.
  ASSERT_TRUE(device->StartStopUnit(false));
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_EQ(Error(), "NOT READY (MEDIUM NOT PRESENT - TRAY OPEN)");
  EXPECT_EQ(device->LastAsc(), 0x3A);
  EXPECT_FALSE(device->Read10(0, 1, back));
  EXPECT_EQ(device->DetectMediaType(), media::Unknown);
  ASSERT_TRUE(device->StartStopUnit(true));
  EXPECT_TRUE(device->TestUnitReady());

  ASSERT_TRUE(device->PreventAllowMediumRemoval(true));
  // While removal is prevented the eject is refused; allowing removal again undoes the lock.
  EXPECT_FALSE(device->StartStopUnit(false));
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (MEDIUM REMOVAL PREVENTED)");
  ASSERT_TRUE(device->PreventAllowMediumRemoval(false));
}

TEST_F(DiscVirtualWriter, CdSessionsTracksAndFinalising) {
  Insert(VirtualMedium::CdR);
  device->DetectMediaType();
  ASSERT_TRUE(device->SetWriteParameters(false, true, media::CdR, false));  // next session allowed
  ASSERT_TRUE(device->Write10(0, 10, Sectors(10, 1)));
  DiscInformation info;
  ASSERT_TRUE(device->ReadDiscInformation(info));
  // While the session is open, disc status and last session state both read 1. Closing the session
  // turns the state to 0 while the disc status stays at 1.
  EXPECT_EQ(info.discStatus, 1);
  EXPECT_EQ(info.lastSessionState, 1);
  // Closes track 1 first, then the session that holds it.
  ASSERT_TRUE(device->CloseTrackSession(true, 1, 1));
  ASSERT_TRUE(device->CloseTrackSession(true, 2, 0));
  ASSERT_TRUE(device->ReadDiscInformation(info));
  EXPECT_EQ(info.discStatus, 1);
  EXPECT_EQ(info.lastSessionState, 0);
  EXPECT_EQ(info.sessions, 2);  // the closed one and the empty one after it
  EXPECT_EQ(info.lastTrackInLastSession, 2);

  TrackInformation t;
  ASSERT_TRUE(device->ReadTrackInformation(1, t));
  EXPECT_EQ(t.trackStart, 0u);
  EXPECT_EQ(t.trackSize, 10u);
  EXPECT_EQ(t.lastRecorded, 9u);
  EXPECT_EQ(t.freeBlocks, 0u);
  // The next track starts after the first session's lead-out and lead-in.
  ASSERT_TRUE(device->ReadTrackInformation(2, t));
  EXPECT_EQ(t.trackStart, 10u + 11400u);
  EXPECT_EQ(t.nextWritable, 10u + 11400u);
  // 359849 − 11410 = 348439 blocks remain after the first session and its gap.
  EXPECT_EQ(t.freeBlocks, 359849u - 11410u);
  // Addresses in the gap after the first track cannot be written.
  EXPECT_FALSE(device->Write10(10, 1, Sectors(1, 0)));
  ASSERT_TRUE(device->Write10(11410, 3, Sectors(3, 5)));

  ASSERT_TRUE(device->SetWriteParameters(false, true, media::CdR, true));  // closes the disc
  ASSERT_TRUE(device->CloseTrackSession(true, 2, 0));
  ASSERT_TRUE(device->ReadDiscInformation(info));
  EXPECT_EQ(info.discStatus, 2);
  // Finalising turns the disc status to 2 and the last session state to 3; the session count stays
  // at 2.
  EXPECT_EQ(info.lastSessionState, 3);
  EXPECT_EQ(info.sessions, 2);
  EXPECT_EQ(info.lastTrackInLastSession, 2);
  // A finalised disc takes no more writes, even at the old next address, and it has no track 3.
  EXPECT_FALSE(device->Write10(11413, 1, Sectors(1, 0)));
  EXPECT_FALSE(device->ReadTrackInformation(3, t));
  Capacity capacity;
  ASSERT_TRUE(device->ReadCapacity(capacity));
  // 11410 + 3 − 1: the last sector written in track 2.
  EXPECT_EQ(capacity.lastLba, 11412u);

  // A 4-byte header and three 8-byte track descriptors, for track 1, track 2 and the lead-out.
  std::vector<std::uint8_t> toc(4 + 3 * 8);
  ASSERT_TRUE(device->ReadTocPmaAtip(false, 0, 1, toc));
  EXPECT_EQ(toc[3], 2);                                      // last track
  // The start address sits in bytes 6 and 7 of the second descriptor.
  EXPECT_EQ((toc[4 + 8 + 6] << 8) | toc[4 + 8 + 7], 11410);  // track 2 start
  // The third descriptor's track number is 0xAA, the lead-out.
  EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
}

TEST_F(DiscVirtualWriter, ADiscSurvivesARestart) {
  Insert(VirtualMedium::DvdPlusR);
  ASSERT_TRUE(device->Write10(0, 32, Sectors(32, 7)));
  ASSERT_TRUE(device->Write10(32, 16, Sectors(16, 8)));
  Open();  // a new program start: the writes after the track's first are only in the image
  EXPECT_EQ(device->DetectMediaType(), media::DvdPlusR);
  TrackInformation t;
  ASSERT_TRUE(device->ReadTrackInformation(1, t));
  // After the restart the next writable address is 48 = 32 + 16, so the state read back counts
  // both writes.
  EXPECT_EQ(t.nextWritable, 48u);
  // Closes the track and then the session, this time without the immediate flag.
  ASSERT_TRUE(device->CloseTrackSession(false, 1, 1));
  ASSERT_TRUE(device->CloseTrackSession(false, 2, 255));
  Open();
  DiscInformation info;
  ASSERT_TRUE(device->ReadDiscInformation(info));
  // The closes survive a second restart, and the data written before them still reads back.
  EXPECT_EQ(info.discStatus, 1);
  EXPECT_EQ(info.sessions, 2);
  std::vector<std::uint8_t> back(16 * 2048);
  ASSERT_TRUE(device->Read10(32, 16, back));
  EXPECT_EQ(back, Sectors(16, 8));

  // The tray state also lasts across Open: an ejected disc stays out until Load.
  writer->Eject();
  Open();
  EXPECT_FALSE(device->TestUnitReady());
  writer->Load();
  EXPECT_TRUE(device->TestUnitReady());
}

TEST_F(DiscVirtualWriter, ANewBlankKeepsThePreviousDiscBesideIt) {
  Insert(VirtualMedium::CdR);
  ASSERT_TRUE(device->Write10(0, 2, Sectors(2, 1)));
  // A new blank moves the current disc aside as disc-1, keeping its image and its state; the new
  // image starts empty.
  Insert(VirtualMedium::DvdRam);
  EXPECT_TRUE(std::filesystem::exists(dir / "vw/disc-1.img"));
  EXPECT_TRUE(std::filesystem::exists(dir / "vw/disc-1.state"));
  EXPECT_EQ(std::filesystem::file_size(dir / "vw/disc-1.img"), 2u * 2048u);
  EXPECT_EQ(std::filesystem::file_size(writer->ImagePath()), 0u);
  EXPECT_EQ(device->DetectMediaType(), media::DvdRam);
}

TEST_F(DiscVirtualWriter, AWrittenDiscTakenOutIsKeptAndABlankOfItsKindGoesIn) {
  Insert(VirtualMedium::CdRw, 4000);
  // A blank disc ejected and closed again stays in.
  ASSERT_TRUE(device->StartStopUnit(false));
  ASSERT_TRUE(device->StartStopUnit(true));
  // Nothing was written, so nothing is kept.
  EXPECT_FALSE(std::filesystem::exists(dir / "vw/disc-1.img"));
  ASSERT_TRUE(device->Write10(0, 2, Sectors(2, 1)));
  // Closing the tray by hand (Load) keeps the disc, written or not.
  writer->Eject();
  writer->Load();
  // Load keeps the 2 sectors already written.
  EXPECT_EQ(writer->Describe().recorded, 2u);
  // The drive's tray command after a written disc was ejected: a new
  // blank of the same kind, the written one kept.
  ASSERT_TRUE(device->StartStopUnit(false));
  ASSERT_TRUE(device->StartStopUnit(true));
  auto s = writer->Describe();
  EXPECT_TRUE(s.hasDisc && !s.trayOpen);
  EXPECT_EQ(s.medium, VirtualMedium::CdRw);
  // The new blank has the same kind and the same 4000-sector capacity as the disc that was kept.
  EXPECT_EQ(s.capacity, 4000u);
  EXPECT_EQ(s.recorded, 0u);
  EXPECT_EQ(std::filesystem::file_size(dir / "vw/disc-1.img"), 2u * 2048u);
  // The written disc is the only one kept.
  EXPECT_EQ(VirtualWriter::KeptDiscImages(writer->ImagePath()), std::vector<std::string>{writer->KeptImagePath(1)});

  // The kept disc back in: the two change places.
  ASSERT_TRUE(device->Write10(0, 1, Sectors(1, 5)));
  // The 1-sector disc in the drive goes to slot 1, and the 2-sector one comes back in.
  ASSERT_TRUE(writer->LoadKeptDisc(1));
  EXPECT_EQ(writer->Describe().recorded, 2u);
  EXPECT_EQ(ImageBytes(0, 2), std::string(reinterpret_cast<const char*>(Sectors(2, 1).data()), 2 * 2048));
  EXPECT_EQ(std::filesystem::file_size(dir / "vw/disc-1.img"), 2048u);
  // There is no seventh kept disc.
  EXPECT_FALSE(writer->LoadKeptDisc(7));
}

TEST_F(DiscVirtualWriter, RewritableMedia) {
  // DVD+RW: not formatted until FORMAT UNIT; then written anywhere.
  Insert(VirtualMedium::DvdPlusRw);
  // An unformatted DVD+RW refuses the write with ASC 0x30.
  EXPECT_FALSE(device->Write10(0, 1, Sectors(1, 0)));
  EXPECT_EQ(device->LastAsc(), 0x30);
  const std::uint8_t list[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
  ASSERT_TRUE(device->FormatUnit(list)) << Error();
  // Once formatted, writes need not come in order: 320 first, then 0.
  ASSERT_TRUE(device->Write10(320, 32, Sectors(32, 4)));
  ASSERT_TRUE(device->Write10(0, 1, Sectors(1, 9)));
  std::vector<std::uint8_t> back(2048);
  ASSERT_TRUE(device->Read10(100, 1, back));  // unwritten: zeros
  EXPECT_EQ(back, std::vector<std::uint8_t>(2048, 0));
  // A DVD+RW is not blanked at all, even after formatting.
  EXPECT_FALSE(device->Blank(1, true));

  // DVD-RW: formatting makes it restricted overwrite; blanking makes it
  // sequential again.
  Insert(VirtualMedium::DvdRwSequential);
  const std::uint8_t quick[12] = {0x00, 0xA2, 0x00, 0x08, 0x00, 0x00, 0x03, 0xE8, 0x54, 0x00, 0x00, 0x10};
  ASSERT_TRUE(device->FormatUnit(quick)) << Error();
  // Formatting changes the profile the drive reports.
  EXPECT_EQ(device->DetectMediaType(), media::DvdRwRestricted);
  ASSERT_TRUE(device->Write10(64, 32, Sectors(32, 1)));
  // Blanking makes it a sequential disc again and empties it.
  ASSERT_TRUE(device->Blank(1, true));
  EXPECT_EQ(device->DetectMediaType(), media::DvdRwSequential);
  DiscInformation info;
  ASSERT_TRUE(device->ReadDiscInformation(info));
  EXPECT_EQ(info.discStatus, 0);

  // A write-once disc cannot be formatted.
  Insert(VirtualMedium::DvdR);
  EXPECT_FALSE(device->FormatUnit(list));
  EXPECT_EQ(Error(), "ILLEGAL REQUEST (CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM)");
}

TEST_F(DiscVirtualWriter, TestWriteRecordsNothing) {
  Insert(VirtualMedium::CdR);
  // The first flag asks for a test write.
  ASSERT_TRUE(device->SetWriteParameters(true, true, media::CdR, false));
  ASSERT_TRUE(device->Write10(0, 4, Sectors(4, 1)));
  DiscInformation info;
  ASSERT_TRUE(device->ReadDiscInformation(info));
  // The drive accepts the write, but the disc stays blank and the image file stays empty.
  EXPECT_EQ(info.discStatus, 0);
  EXPECT_EQ(std::filesystem::file_size(writer->ImagePath()), 0u);
}

TEST_F(DiscVirtualWriter, InjectedFaults) {
  Insert(VirtualMedium::CdR);
  // The next two TEST UNIT READY commands fail with ASC 0x04, and the third succeeds.
  writer->FailNotReady(2);
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_EQ(device->LastAsc(), 0x04);
  EXPECT_FALSE(device->TestUnitReady());
  EXPECT_TRUE(device->TestUnitReady());

  // The readiness wait rides it out.
  writer->FailNotReady(3);
  // Three failures at a 10 ms poll fit well inside 2000 ms.
  EXPECT_TRUE(device->WaitUntilReady(2000, 10));

  // One busy answer: the write fails with TARGET BUSY and Busy() reports it; the same write then
  // goes through.
  writer->FailBusy(1);
  EXPECT_FALSE(device->Write10(0, 1, Sectors(1, 0)));
  EXPECT_TRUE(device->Busy());
  EXPECT_EQ(Error(), "TARGET BUSY");
  ASSERT_TRUE(device->Write10(0, 1, Sectors(1, 0)));

  // The fault sits at sector 3, so a write covering sectors 1 to 4 fails. The single sector at 1
  // succeeds afterwards, so the failed write did not move the next writable address.
  writer->FailMediumErrorAt(3);
  EXPECT_FALSE(device->Write10(1, 4, Sectors(4, 0)));
  EXPECT_EQ(Error(), "MEDIUM ERROR (WRITE ERROR)");
  ASSERT_TRUE(device->Write10(1, 1, Sectors(1, 0)));
  // The fault is removed before sectors 2 and 3 are written.
  writer->ClearFaults();
  ASSERT_TRUE(device->Write10(2, 2, Sectors(2, 0)));
  // Set again, the fault hits reads that reach sector 3: the four-sector read fails, while three
  // sectors (0 to 2) read fine.
  writer->FailMediumErrorAt(3);
  std::vector<std::uint8_t> back(4 * 2048);
  EXPECT_FALSE(device->Read10(0, 4, back));
  EXPECT_EQ(Error(), "MEDIUM ERROR (UNRECOVERED READ ERROR)");
  EXPECT_TRUE(device->Read10(0, 3, back));
}

TEST_F(DiscVirtualWriter, SpeedsAndBufferAnswers) {
  Insert(VirtualMedium::DvdR);
  // Read speed 0 with a write speed of 2770; the capabilities page shows that write speed as the
  // current one.
  ASSERT_TRUE(device->SetSpeeds(0, 2770));
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_EQ(device->CapabilitiesPage().currentWrite, 2770);
  ASSERT_TRUE(device->ReadBufferCapacity());
  // The buffer is reported as 2 MiB.
  EXPECT_EQ(device->DeviceBufferSize, 2u * 1024 * 1024);
  std::array<std::uint8_t, 28> descriptor{};
  EXPECT_TRUE(device->SetStreaming(descriptor));
  EXPECT_TRUE(device->SendOpcInformation());
  // A reserved track of 1024 sectors is reported with that size and is still writable from 0.
  EXPECT_TRUE(device->ReserveTrack(1024));
  TrackInformation t;
  ASSERT_TRUE(device->ReadTrackInformation(1, t));
  EXPECT_EQ(t.trackSize, 1024u);
  EXPECT_EQ(t.nextWritable, 0u);
  std::vector<std::uint8_t> stamp(22, 0);
  EXPECT_TRUE(device->SendDvdStructure(0x0F, stamp));
  EXPECT_TRUE(device->RezeroUnit());
  EXPECT_TRUE(device->SynchronizeCache(true, 10000));
}

}  // namespace
}  // namespace disc
