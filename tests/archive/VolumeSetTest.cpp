/*
 * Checks the volume helpers under the engine: VolumeFileName against a table of numbers, namings
 * and modes, the limits TArcSpanningOptions gives each volume, and VolumeWriter and VolumeReader
 * writing numbered volumes through callback events and reading them back as one stream. The writer
 * fixture sets 70,000-byte custom volumes and 2^40 bytes of free space, which single tests narrow
 * before constructing a writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "archive/EArcException.h"
#include "archive/VolumeSet.h"
#include "support/TempDir.h"

using namespace archive;

namespace {

TEST(VolumeNaming, FollowsTheNamingTable) {
  struct Case {
    std::uint32_t number;
    bool advanced;
    TArcSpanningMode mode;
    const char* name;
  } cases[] = {
      {1, true, smSplitting, "/b/X_001.HKN"},     {12, true, smSplitting, "/b/X_012.HKN"},
      {1000, true, smSplitting, "/b/X_1000.HKN"}, {1, false, smSplitting, "/b/X.F01"},
      {3, true, smSpanning, "/b/X_003.HKN"},      {3, false, smSpanning, "/b/X.HKN"},
  };
  // Advanced naming pads the number to three digits and widens past 999; the other naming uses
  // .Fnn when splitting and keeps the set's own name for each spanned disk.
  for (const auto& c : cases) EXPECT_EQ(VolumeFileName("/b/X.HKN", c.number, c.advanced, c.mode), c.name) << c.name;
}

TEST(SpanningOptions, SizesAndTheCustomFloor) {
  TArcSpanningOptions o;
  // 1000 is below the floor, so the custom size reads back as 65,536.
  o.SetCustomVolumeSize(1000);
  EXPECT_EQ(o.CustomVolumeSize(), 65536u);
  o.VolumeSize = vs1_44MB;
  EXPECT_EQ(o.LimitOf(0), 1'457'664u);
  o.FirstVolumeSize = 5000;
  // A first-volume size replaces the limit of volume 0 only; volume 1 keeps the floppy size.
  EXPECT_EQ(o.LimitOf(0), 5000u);
  EXPECT_EQ(o.LimitOf(1), 1'457'664u);
  o.VolumeSize = vsAutoDetect;
  // Under vsAutoDetect later volumes get 0 as their limit.
  EXPECT_EQ(o.LimitOf(1), 0u);
}

class VolumeWriterTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::string file = dir / "X.HKN";
  TArcSpanningOptions options;
  VolumeWriter::Events events;
  void SetUp() override {
    options.VolumeSize = vsCustom;
    options.SetCustomVolumeSize(70000);
    events.freeSpace = [](const std::string&) { return std::uint64_t(1) << 40; };
  }
};

TEST_F(VolumeWriterTest, RunsOnIntoNumberedVolumesAndKeepsRecordsWhole) {
  std::vector<std::uint32_t> asked;
  // Returning false accepts each blank volume; the numbers asked for are kept.
  events.requestBlankVolume = [&](std::uint32_t n, std::string&) {
    asked.push_back(n);
    return false;
  };
  VolumeWriter w(file, smSplitting, options, events);
  std::vector<std::uint8_t> data(100000);
  std::iota(data.begin(), data.end(), 0);
  w.Write(data.data(), 60000);
  EXPECT_EQ(w.VolumeIndex(), 0u);
  // After 60,000 bytes only 10,000 of 70,000 remain, too few for 20,000, so volume 1 starts at
  // position 0.
  w.KeepTogether(20000);  // would not fit: the next volume starts
  EXPECT_EQ(w.VolumeIndex(), 1u);
  EXPECT_EQ(w.Position(), 0u);
  // 70,000 bytes fill volume 1 and the other 30,000 go onto a third, matching the file sizes
  // checked below.
  w.Write(data.data(), 100000);  // runs on into a third volume
  EXPECT_EQ(w.VolumeIndex(), 2u);
  w.Finish();
  // Three blank requests, yet the third volume ends as the set's own file rather than X_003.HKN.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(std::filesystem::file_size(dir / "X_001.HKN"), 60000u);
  EXPECT_EQ(std::filesystem::file_size(dir / "X_002.HKN"), 70000u);
  EXPECT_EQ(std::filesystem::file_size(file), 30000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "X_003.HKN"));

  // Read back as one stream across the volumes.
  VolumeReader r(file, 2, true, smSplitting);
  std::vector<std::uint8_t> back(100000);
  r.SeekVolume(1, 0);
  ASSERT_EQ(r.Read(back.data(), back.size()), back.size());
  EXPECT_EQ(back, data);
}

TEST_F(VolumeWriterTest, TooLittleDiskAsksAndCancelFails) {
  events.freeSpace = [](const std::string&) { return std::uint64_t(50000); };  // below the 70,000 limit
  int asked = 0;
  events.diskFull = [&](std::uint32_t number, const std::string&, std::uint64_t required, std::uint64_t available) {
    ++asked;
    EXPECT_EQ(number, 1u);
    // Required is the whole volume limit, available the free space reported.
    EXPECT_EQ(required, 70000u);
    EXPECT_EQ(available, 50000u);
    return true;  // cancel
  };
  try {
    // The first volume is checked while the writer is constructed, so the throw comes from the
    // constructor.
    VolumeWriter w(file, smSpanning, options, events);
    ADD_FAILURE();
  } catch (const EArcException& e) {
    EXPECT_EQ(e.NativeError(), 44);
    EXPECT_EQ(e.Message(), "Cannot open archive file. Opening aborted or invalid file");
  }
  EXPECT_EQ(asked, 1);
  // Nothing, not even the first volume, may be left in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VolumeWriterTest, AbandonRemovesEveryVolume) {
  VolumeWriter w(file, smSplitting, options, events);
  // 150,000 bytes spread over three volumes (70,000, 70,000 and 10,000) before Abandon.
  std::vector<std::uint8_t> data(150000, 7);
  w.Write(data.data(), data.size());
  w.Abandon();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VolumeWriterTest, ReaderAdoptsTheOtherNaming) {
  // Written with the other naming, volume 1 becomes X.F01.
  options.AdvancedNaming = false;
  {
    VolumeWriter w(file, smSplitting, options, events);
    std::vector<std::uint8_t> data(100000, 1);
    w.Write(data.data(), data.size());
    w.Finish();
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "X.F01"));
  // The reader is told advanced naming; FindVolume(0) finds X.F01 instead, and the reader switches
  // naming.
  VolumeReader r(file, 1, /*advancedNaming=*/true, smSplitting);
  EXPECT_TRUE(r.FindVolume(0));
  EXPECT_FALSE(r.AdvancedNaming());
  std::vector<std::uint8_t> back(100000);
  r.SeekVolume(0, 0);
  EXPECT_EQ(r.Read(back.data(), back.size()), back.size());
  // A set whose files do not exist throws as soon as a volume is asked for.
  VolumeReader missing(dir / "Y.HKN", 1, true, smSplitting);
  EXPECT_THROW(missing.Volume(0), EArcException);
}

}  // namespace
