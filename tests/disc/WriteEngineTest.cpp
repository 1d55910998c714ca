/*
 * Burns an image built from temporary files onto a virtual writer and checks the reported error,
 * the debug log, the writer's recorded state and, where xorriso is installed, the files read back
 * from the written image. The fixture routes the burner's callbacks into messages, done and
 * finalizing, so assertions read what the write reported. onMessage lets a test inject a fault at
 * the moment a given log line appears. Fill must come before Write. Write expects exactly one
 * OnWriteDone, so loops that write again clear done first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToolRun.h"
#include "disc/DiscBurner.h"
#include "disc/DriveSources.h"
#include "disc/MediaType.h"
#include "disc/VirtualWriter.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace disc {
namespace {

using testing_support::FileTree;
using testing_support::ReadTree;

// Bytes that differ in every sector, so a misplaced sector shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  // The i / 2048 term adds one more per 2048-byte sector, so equal offsets in different sectors
  // differ: with seed 1, byte 0 is 1 and byte 2048 is (63488 + 1 + 1) & 0xFF = 2.
  for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 31 + seed + i / 2048) & 0xFF);
  return s;
}

// The write engine over the virtual writer, with the waits shortened.
class WriteEngine : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::shared_ptr<VirtualWriter> writer;
  std::unique_ptr<PassThrough> layer;
  std::unique_ptr<TDiscBurner> burner;
  std::vector<std::string> messages;
  std::vector<std::string> done;  // every OnWriteDone's error
  int finalizing = 0;
  std::function<void(const std::string&)> onMessage;

  void SetUp() override {
    writer = std::make_shared<VirtualWriter>(dir / "vw");
    // The layer exposes a single drive source holding only this writer, which is why SetUp can
    // select DeviceList()[0].
    layer = std::make_unique<PassThrough>(
        std::vector<std::shared_ptr<DriveSource>>{std::make_shared<VirtualDriveSource>(std::vector{writer})});
    burner = std::make_unique<TDiscBurner>(*layer);
    // onMessage sees each message right after it is stored, so a test can arm a writer fault at a
    // chosen stage of the write.
    burner->OnDebugMessage = [this](TSCSIDevice&, const std::string& m, int) {
      messages.push_back(m);
      if (onMessage) onMessage(m);
    };
    burner->OnWriteDone = [this](TDiscBurner&, const std::string& error) { done.push_back(error); };
    burner->OnFinalizingTrack = [this](TDiscBurner&) { ++finalizing; };
    // Short retry and poll intervals keep fault and retry tests to milliseconds; the ready totals
    // cap how long a not-ready drive is waited on.
    burner->Timing.retryMs = 20;
    burner->Timing.formatPollMs = 10;
    burner->Timing.readyTotalMs = 200;
    burner->Timing.readyPollMs = 10;
    burner->Timing.closeReadyTotalMs = 200;
    burner->Timing.closeReadyPollMs = 10;
    burner->Timing.closeRetryMs = 10;
    // The cache is 2 MiB. The 3 MiB file in one failure case is larger than this, so that write
    // starts before the file after it is reached.
    burner->CacheSize = 2097152;
    // Scanning must succeed before a device can be selected from the list it fills.
    ASSERT_TRUE(burner->InitializeAndScan(true, ""));
    ASSERT_TRUE(burner->SelectDevice(burner->DeviceList()[0]));
  }
  // The callbacks capture this and write into messages and done. Those are declared after burner,
  // so they would be destroyed before it; resetting burner here ends it while they still exist.
  void TearDown() override { burner.reset(); }

  // Puts the files of tree into the image's root (folders made on the way).
  void Fill(const FileTree& tree, const std::string& sub = "src") {
    testing_support::WriteTree(dir / sub, tree);
    for (const auto& [name, data] : tree) {
      const auto slash = name.rfind('/');
      // "sub/deeper/c.txt" gives "/sub/deeper" and "a.bin" gives "/".
      const std::string folder = slash == std::string::npos ? "/" : "/" + name.substr(0, slash);
      burner->Image().ForceFolder(folder);
      // InsertFile returns how many files it added; anything but 1 fails and names the file.
      ASSERT_EQ(1, burner->Image().InsertFile(folder, dir / (sub + "/" + name))) << name;
    }
  }
  // Writes the image and waits for its end.
  std::string Write() {
    if (burner->WriteDisc()) burner->WaitForWrite();
    EXPECT_EQ(done.size(), 1u) << "OnWriteDone once";
    return done.empty() ? "<none>" : done.back();
  }
  bool Logged(const std::string& prefix) const {
    for (const auto& m : messages)
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  FileTree Extract(std::uint32_t sessionStart = 0) {
    const std::string out = dir / ("out" + std::to_string(sessionStart) + std::to_string(done.size()));
    // "-load sbsector" reads the session that starts at that sector. "-return_with WARNING 32"
    // turns warnings into a nonzero exit, so code 0 means a clean read.
    const auto r = iso_test::RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-load",
                                      "sbsector", std::to_string(sessionStart), "-osirrox", "on", "-indev",
                                      writer->ImagePath(), "-extract", "/", out});
    EXPECT_EQ(0, r.code) << r.output;
    // Extracted files can be read-only; write permission lets them be read and later removed.
    iso_test::RunTool({"chmod", "-R", "u+w", out});
    return ReadTree(out);
  }
};

// Edge cases: an empty file, 2049 bytes (one sector plus one byte), three 55296-byte CD write
// blocks plus 7 bytes, and nested folders.
const FileTree Sample{{"a.bin", Pattern(200000, 1)},
                      {"empty.txt", ""},
                      {"odd.txt", Pattern(2049, 2)},
                      {"sub/b.bin", Pattern(55296 * 3 + 7, 3)},
                      {"sub/deeper/c.txt", "c"}};

TEST_F(WriteEngine, EveryMediumTakesTheSessionAndXorrisoReadsItBackByteForByte) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  const VirtualMedium all[] = {VirtualMedium::CdR,
                               VirtualMedium::CdRw,
                               VirtualMedium::DvdR,
                               VirtualMedium::DvdPlusR,
                               VirtualMedium::DvdPlusRw,
                               VirtualMedium::DvdRwSequential,
                               VirtualMedium::DvdRwRestricted,
                               VirtualMedium::DvdRam};
  for (VirtualMedium m : all) {
    SCOPED_TRACE(std::string(InfoOf(m).name));
    ASSERT_TRUE(writer->NewBlankDisc(m));
    done.clear();
    finalizing = 0;
    messages.clear();
    burner->Image().ClearImage();
    burner->Image().IdVolume = "Backup-1";
    Fill(Sample);
    EXPECT_EQ("", Write());
    EXPECT_EQ(1, finalizing);
    EXPECT_TRUE(Logged(">>> STARTING WRITE PROCESS ON ")) << ::testing::PrintToString(messages);
    EXPECT_TRUE(Logged(">>> VERIFY SUCCESSFUL"));
    // Bytes written must equal the track's sector count times 2048, so no partial block is lost or
    // padded past the track.
    EXPECT_EQ(burner->BytesWritten(), std::uint64_t(burner->TrackSize()) * 2048);
    EXPECT_EQ(Sample, Extract());
    EXPECT_FALSE(burner->WriteInProgress());
    EXPECT_TRUE(burner->CurrentFileName().empty());
  }
}

TEST_F(WriteEngine, ASecondSessionImportsTheFirstAndBothAreRead) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  for (VirtualMedium m : {VirtualMedium::CdR, VirtualMedium::DvdPlusRw}) {
    SCOPED_TRACE(std::string(InfoOf(m).name));
    ASSERT_TRUE(writer->NewBlankDisc(m));
    done.clear();
    // Leaving the disc open is what allows the second session.
    burner->FinalizeDisc = false;
    burner->Image().ClearImage();
    Fill({{"first.bin", Pattern(100000, 5)}}, "one");
    ASSERT_EQ("", Write());
    EXPECT_EQ(1, burner->SessionCount());

    done.clear();
    burner->Image().ClearImage();
    // -1 has the new image import the existing session; the expected extraction holds both files.
    burner->Image().SessionToImport = -1;
    Fill({{"second.bin", Pattern(70000, 6)}}, "two");
    ASSERT_EQ("", Write());
    burner->Image().SessionToImport = 0;
    const std::uint32_t start = burner->Image().Layout().sessionStart;
    // A second session must start past sector 0.
    EXPECT_GT(start, 0u);
    const FileTree both{{"first.bin", Pattern(100000, 5)}, {"second.bin", Pattern(70000, 6)}};
    // Overwritable media show the newest session from LBA 0 on.
    EXPECT_EQ(both, Extract(m == VirtualMedium::CdR ? start : 0));
  }
}

TEST_F(WriteEngine, FinalizeDiscClosesTheCdAndTestWriteRecordsNothing) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  // A test write must report success yet leave the disc blank (status 0, nothing recorded); the
  // real write after it closes the disc (status 2).
  burner->TestWrite = true;
  Fill({{"a.txt", "a"}});
  EXPECT_EQ("", Write());
  EXPECT_TRUE(Logged(">>> TEST/DUMMY WRITE"));
  EXPECT_EQ(0, writer->Describe().discStatus);
  EXPECT_EQ(0u, writer->Describe().recorded);

  done.clear();
  burner->TestWrite = false;
  burner->FinalizeDisc = true;
  EXPECT_EQ("", Write());
  EXPECT_EQ(2, writer->Describe().discStatus) << "closed for further sessions";
}

TEST_F(WriteEngine, NotReadyDuringTheWriteIsRetriedAndTheWriteSucceeds) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  Fill(Sample);
  // Three not-ready replies are armed only once writing begins, so the retry path inside the write
  // is what absorbs them.
  onMessage = [this](const std::string& m) {
    if (m.rfind(">>> STARTING WRITE PROCESS", 0) == 0) writer->FailNotReady(3);
  };
  EXPECT_EQ("", Write());
  EXPECT_TRUE(Logged(">>> VERIFY SUCCESSFUL"));
}

TEST_F(WriteEngine, FailuresEndTheWriteOnceWithTheirText) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;  // the start of the error
    bool started;
  };
  std::string missing;
  const Case cases[] = {
      {"a medium error while writing", [&] { writer->FailMediumErrorAt(40); }, "WRITER ERROR [", true},
      {"a file gone before the cache primed",
       [&] {
         missing = dir / "src/odd.txt";
         std::filesystem::remove(missing);
       },
       "CAN'T OPEN FILE \"", false},
      {"a file gone after the writer started",
       [&] {
         // Inserted after Fill, so later.txt is the last file and is deleted only after the big
         // file ahead of it has started the write.
         testing_support::WriteWhole(dir / "big/big.bin", Pattern(3 << 20, 9));
         burner->Image().InsertFile("/", dir / "big/big.bin");
         testing_support::WriteWhole(dir / "big/later.txt", "later");
         burner->Image().InsertFile("/", dir / "big/later.txt");
         std::filesystem::remove(dir / "big/later.txt");
       },
       "CAN'T OPEN FILE \"", true},
      {"a drive that stays busy",
       [&] {
         // Five busy replies against a limit of three retries makes the write give up. The limit
         // is restored before each pass.
         burner->Timing.retryLimit = 3;
         onMessage = [this](const std::string& m) {
           if (m.rfind(">>> STARTING", 0) == 0) writer->FailBusy(5);
         };
       },
       "WRITER BUSY/BUFFER FULL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
    writer->ClearFaults();
    done.clear();
    messages.clear();
    onMessage = nullptr;
    burner->Timing.retryLimit = 10000;
    burner->Image().ClearImage();
    Fill(Sample);
    // arrange runs after Fill so it can delete files already in the image.
    c.arrange();
    // When a file is gone before the cache is primed, WriteDisc itself returns false, but the
    // error still arrives through OnWriteDone.
    const bool started = burner->WriteDisc();
    EXPECT_EQ(c.started, started);
    burner->WaitForWrite();
    burner->WaitForWrite();  // a second wait reports nothing more
    ASSERT_EQ(1u, done.size());
    // A position of 0 means the error starts with the expected text.
    EXPECT_EQ(0u, done[0].rfind(c.expected, 0)) << done[0];
    EXPECT_FALSE(burner->WriteInProgress());
    // The track stays open: nothing was closed.
    EXPECT_NE(2, writer->Describe().discStatus);
  }
}

TEST_F(WriteEngine, AStopEndsTheWriteAsAbortedWithBothThreadsJoined) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::DvdPlusR));
  testing_support::WriteWhole(dir / "big.bin", Pattern(8 << 20, 4));
  burner->Image().InsertFile("/", dir / "big.bin");
  onMessage = [this](const std::string& m) {
    // StopWrite is called from inside the debug callback while the write is under way.
    if (m.rfind(">>> STARTING", 0) == 0) burner->StopWrite();
  };
  ASSERT_TRUE(burner->WriteDisc());
  burner->WaitForWrite();
  ASSERT_EQ(1u, done.size());
  EXPECT_EQ(writeerror::Aborted, done[0]);
}

TEST_F(WriteEngine, TheReportGoesThroughTheFrontEndsDispatcherOnce) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  std::vector<std::function<void()>> posted;
  std::mutex m;
  // Queuing the report instead of running it shows that OnWriteDone fires only when the posted
  // function runs.
  burner->PostToMain = [&](std::function<void()> f) {
    std::lock_guard lock(m);
    posted.push_back(std::move(f));
  };
  Fill({{"a.txt", "a"}});
  ASSERT_TRUE(burner->WriteDisc());
  while (burner->WriteInProgress()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The extra pause gives a second post time to appear before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard lock(m);
    ASSERT_EQ(1u, posted.size());
  }
  EXPECT_TRUE(done.empty());
  posted[0]();
  EXPECT_EQ(std::vector<std::string>{""}, done);
  burner->WaitForWrite();
  // Running the same posted function again, after WaitForWrite, must not report a second time.
  posted[0]();
  EXPECT_EQ(1u, done.size());
}

TEST_F(WriteEngine, VerifyCatchesASectorChangedAfterItWasWritten) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  Fill(Sample);
  // Sector 200 is changed after it is written, so only the read-back verify can notice; the error
  // names that sector.
  writer->CorruptAfterWrite(200);
  EXPECT_EQ(writeerror::VerifyFailed(200), Write());
  EXPECT_TRUE(Logged(">>> VERIFYING "));

  done.clear();
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  writer->ClearFaults();
  writer->CorruptAfterWrite(200);
  burner->VerifyAfterWrite = false;
  EXPECT_EQ("", Write()) << "without the read-back nothing is noticed";
}

TEST(WriteEngineBlocks, CdMediaTake27SectorsAndOthers32) {
  // 55296 is 27 × 2048 bytes and 65536 is 32 × 2048.
  EXPECT_EQ(55296u, BlockSizeFor(media::CdR));
  EXPECT_EQ(55296u, BlockSizeFor(media::CdRw));
  EXPECT_EQ(65536u, BlockSizeFor(media::CdRom));
  EXPECT_EQ(65536u, BlockSizeFor(media::DvdPlusR));
}

}  // namespace
}  // namespace disc
