// What the write engine and the erase do for one medium or one kind of
// drive: the padded last write of a DVD+R, the repeated CD close on a
// drive that is not ready, a DVD-RAM that is never blanked, the wait for a
// drive that is slow to come back after an erase, and stops from another
// thread. Faults are injected into the virtual writer per command.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "disc/DiscBurner.h"
#include "disc/DriveQuirks.h"
#include "disc/DriveSources.h"
#include "disc/MediaType.h"
#include "disc/MmcCdb.h"
#include "disc/VirtualWriter.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace disc {
namespace {

using Sense = platform::ScsiResult::SenseCode;
constexpr Sense NotReady{0x02, 0x04, 0x01}, InvalidField{0x05, 0x24, 0x00};

class MediumRules : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::shared_ptr<VirtualWriter> writer = std::make_shared<VirtualWriter>(dir / "vw");
  std::unique_ptr<PassThrough> layer = std::make_unique<PassThrough>(
      std::vector<std::shared_ptr<DriveSource>>{std::make_shared<VirtualDriveSource>(std::vector{writer})});
  std::unique_ptr<TDiscBurner> burner;
  std::vector<std::string> done;
  std::vector<bool> eraseDone;
  std::function<void(const std::string&)> onMessage;

  void SetUp() override {
    burner = std::make_unique<TDiscBurner>(*layer);
    burner->OnDebugMessage = [this](TSCSIDevice&, const std::string& m, int) {
      if (onMessage) onMessage(m);
    };
    burner->OnWriteDone = [this](TDiscBurner&, const std::string& error) { done.push_back(error); };
    burner->OnEraseDone = [this](TSCSIDevice&, bool withError) { eraseDone.push_back(withError); };
    burner->Timing.retryMs = 5;
    burner->Timing.readyTotalMs = 200;
    burner->Timing.readyPollMs = 10;
    burner->Timing.closeReadyTotalMs = 200;
    burner->Timing.closeReadyPollMs = 10;
    burner->Timing.closeRetryMs = 5;
    burner->CacheSize = 2097152;
    burner->VerifyAfterWrite = false;
    burner->EraseUnitMs = 1;
    ASSERT_TRUE(burner->InitializeAndScan(true, ""));
    ASSERT_TRUE(burner->SelectDevice(burner->DeviceList()[0]));
  }
  void TearDown() override {
    burner.reset();
    SetProcessSlowReady(false);
  }

  // One file of size bytes on a new blank disc; the write's error.
  std::string WriteOne(VirtualMedium medium, std::size_t size) {
    EXPECT_TRUE(writer->NewBlankDisc(medium));
    done.clear();
    testing_support::WriteWhole(dir / "data.bin", std::string(size, 'd'));
    burner->Image().ClearImage();
    // As the program writes: no 300-sector floor of zeros after the data.
    burner->Image().WritePostGap = false;
    EXPECT_EQ(1, burner->Image().InsertFile("/", dir / "data.bin"));
    if (burner->WriteDisc()) burner->WaitForWrite();
    EXPECT_EQ(done.size(), 1u) << "OnWriteDone once";
    return done.empty() ? "<none>" : done.back();
  }
  // Starts the erase and waits for its end.
  bool EraseAndWait(bool quick) {
    eraseDone.clear();
    const bool started = burner->Erase(quick);
    burner->WaitForErase();
    return started;
  }
};

TEST_F(MediumRules, TheLastWriteOfADvdPlusRIsAWhole32SectorBlock) {
  struct Case {
    VirtualMedium medium;
    std::uint32_t blockSectors;  // what each WRITE carries
    bool padded;                 // the last WRITE carries a whole block, data or not
  };
  for (const Case& c : {Case{VirtualMedium::DvdPlusR, 32, true}, Case{VirtualMedium::CdR, 27, false}}) {
    SCOPED_TRACE(std::string(InfoOf(c.medium).name));
    const int writesBefore = writer->CommandCount(op::Write10);
    ASSERT_EQ("", WriteOne(c.medium, 700001));
    const std::uint32_t track = burner->TrackSize();
    ASSERT_NE(track % c.blockSectors, 0u) << "the data must end inside a block";
    const std::uint32_t blocks = (track + c.blockSectors - 1) / c.blockSectors;
    EXPECT_EQ(writer->CommandCount(op::Write10) - writesBefore, int(blocks));
    // The track on the disc grows by what the WRITEs carried.
    EXPECT_EQ(writer->Describe().recorded, c.padded ? blocks * c.blockSectors : track);
    EXPECT_EQ(writer->Describe().sessions, 1);
  }
}

TEST_F(MediumRules, ACdCloseIsRepeatedWhileTheDriveIsNotReady) {
  struct Case {
    const char* what;
    Sense sense;
    int failures;
    int closes;  // CLOSE TRACK/SESSION commands sent
    int pages;   // Write Parameters pages sent from the close on (the restore's included)
    bool sessionClosed;
  };
  const Case cases[] = {
      {"not ready three times: the whole step again each time", NotReady, 3, 4, 4 + 1, true},
      {"refused once otherwise: the command once more", InvalidField, 1, 2, 1 + 1, true},
      {"refused twice otherwise: given up, the track stays open", InvalidField, 2, 2, 1 + 1, false},
      {"never ready: given up after the repeats", NotReady, 1000, 1 + 4, 1 + 4 + 1, false},
  };
  burner->Timing.closeRetryLimit = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int closesBefore = 0, pagesBefore = 0;
    burner->OnFinalizingTrack = [&](TDiscBurner&) {
      closesBefore = writer->CommandCount(op::CloseTrackSession);
      pagesBefore = writer->CommandCount(op::ModeSelect10);
      writer->FailCommand(op::CloseTrackSession, c.failures, c.sense);
    };
    // Errors of the close are not the write's.
    EXPECT_EQ("", WriteOne(VirtualMedium::CdR, 100000));
    writer->ClearFaults();
    EXPECT_EQ(writer->CommandCount(op::CloseTrackSession) - closesBefore, c.closes);
    EXPECT_EQ(writer->CommandCount(op::ModeSelect10) - pagesBefore, c.pages);
    EXPECT_EQ(writer->Describe().sessions, c.sessionClosed ? 1 : 0);
  }
}

TEST_F(MediumRules, ADvdRamIsNotErasableAndItsDriveRefusesTheFullErase) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::DvdRam));
  EXPECT_EQ(burner->DetectMediaType(), media::DvdRam);
  EXPECT_FALSE(burner->IsErasable());
  // Asked all the same, the drive rejects the format list; the end is
  // reported at once, with the error.
  EXPECT_FALSE(EraseAndWait(false));
  EXPECT_EQ(eraseDone, std::vector<bool>{true});
  EXPECT_EQ(burner->LastAsc(), 0x26);
  EXPECT_FALSE(burner->Erasing);
  // The quick erase rewrites the start of the disc instead.
  EXPECT_TRUE(EraseAndWait(true));
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
}

TEST_F(MediumRules, ADriveSlowToComeBackAfterAnEraseIsWaitedForWithItsOwnRounds) {
  const int notReadyRounds = 4;
  onMessage = [&](const std::string& m) {
    // The erase command is next; the drive is not ready after it.
    if (m.rfind(">>> STARTING ERASE PROCESS", 0) == 0) writer->FailCommand(op::TestUnitReady, notReadyRounds, NotReady);
  };
  struct Case {
    bool slowReady;
    int senses;  // REQUEST SENSE of the general wait
  };
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    SCOPED_TRACE(c.slowReady ? "slow-ready drive" : "ordinary drive");
    SetProcessSlowReady(c.slowReady);
    ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdRw));
    const int turBefore = writer->CommandCount(op::TestUnitReady);
    const int sensesBefore = writer->CommandCount(op::RequestSense);
    ASSERT_TRUE(EraseAndWait(true));
    EXPECT_EQ(eraseDone, std::vector<bool>{false});
    // Every not-ready answer was waited out, then the drive was asked again.
    EXPECT_GT(writer->CommandCount(op::TestUnitReady) - turBefore, notReadyRounds);
    EXPECT_EQ(writer->CommandCount(op::RequestSense) - sensesBefore, c.senses);
  }
}

TEST_F(MediumRules, ADriveThatNeverComesBackEndsTheEraseWhenItsTimeIsOut) {
  SetProcessSlowReady(true);
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdRw));
  int turBefore = 0;
  onMessage = [&](const std::string& m) {
    if (m.rfind(">>> STARTING ERASE PROCESS", 0) == 0) {
      turBefore = writer->CommandCount(op::TestUnitReady);
      writer->FailCommand(op::TestUnitReady, 1000000, NotReady);
    }
  };
  ASSERT_TRUE(EraseAndWait(true));
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  // Two units a round against the 150 a quick CD erase may take, and a
  // few asks on the way out.
  const int asked = writer->CommandCount(op::TestUnitReady) - turBefore;
  EXPECT_GE(asked, 150 / 2);
  EXPECT_LE(asked, 150 / 2 + 5);
}

TEST_F(MediumRules, StopsFromAnotherThreadEndTheWriteAndTheEraseThroughTheirUsualEnds) {
  // A write stopped while it runs: one report, with the abort text.
  std::atomic<bool> stopped = false;
  std::thread stopper;
  onMessage = [&](const std::string& m) {
    if (m.rfind(">>> STARTING WRITE PROCESS", 0) == 0 && !stopped.exchange(true))
      stopper = std::thread([this] { burner->StopWrite(); });
  };
  // Big enough that the queue is still being filled when the stop comes.
  EXPECT_EQ(writeerror::Aborted, WriteOne(VirtualMedium::CdR, 24 << 20));
  stopper.join();
  EXPECT_FALSE(burner->WriteInProgress());
  EXPECT_EQ(writer->Describe().sessions, 0) << "no close after a stop";

  // An erase whose slow drive would keep it waiting for hours.
  SetProcessSlowReady(true);
  burner->EraseUnitMs = 60000;
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdRw));
  onMessage = [&](const std::string& m) {
    if (m.rfind(">>> STARTING ERASE PROCESS", 0) == 0) writer->FailCommand(op::TestUnitReady, 1000000, NotReady);
  };
  eraseDone.clear();
  ASSERT_TRUE(burner->Erase(true));
  std::thread([this] { burner->StopErase(); }).join();
  burner->WaitForErase();
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  EXPECT_FALSE(burner->Erasing);
}

}  // namespace
}  // namespace disc
