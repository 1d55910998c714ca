/*
 * Checks how a compression mode from 0 to 9 maps to a level, a block size and a native method
 * number. It also checks that CompressionSettings keeps level and mode in step, and that a mode
 * above 9 is refused with an EArcException that leaves the settings unchanged.
 */
#include <gtest/gtest.h>

#include "archive/CompressionSettings.h"
#include "archive/EArcException.h"

using namespace archive;

namespace {

// Modes fall into bands: 0 is clNone with 1 MiB blocks, 1 to 3 are clFastest with 512 KiB blocks,
// 4 to 6 are clNormal with 1 MiB blocks, and 7 to 9 are clMax with 1.5 MiB blocks.
TEST(CompressionSettings, ModeDecidesLevelBlockSizeAndMethod) {
  struct Case {
    int mode;
    TArcCompressionLevel level;
    std::uint32_t blockSize;
  } cases[] = {
      {0, clNone, 1048576},   {1, clFastest, 524288}, {2, clFastest, 524288}, {3, clFastest, 524288},
      {4, clNormal, 1048576}, {5, clNormal, 1048576}, {6, clNormal, 1048576}, {7, clMax, 1572864},
      {8, clMax, 1572864},    {9, clMax, 1572864},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelForMode(c.mode), c.level) << c.mode;
    EXPECT_EQ(BlockSizeForMode(c.mode), c.blockSize) << c.mode;
  }
  // Mode 0 gives 255 whichever algorithm is named; above mode 0 the method number depends on the
  // algorithm.
  EXPECT_EQ(NativeMethodFor(0, caZLIB), 255);
  EXPECT_EQ(NativeMethodFor(0, caBZIP), 255);
  EXPECT_EQ(NativeMethodFor(1, caZLIB), 254);
  EXPECT_EQ(NativeMethodFor(9, caBZIP), 253);
  EXPECT_EQ(NativeMethodFor(4, caPPM), 252);
}

TEST(CompressionSettings, LevelAndModeSetEachOther) {
  CompressionSettings s;
  // A fresh object starts at clFastest, which is mode 1.
  EXPECT_EQ(s.CompressionLevel(), clFastest);
  EXPECT_EQ(s.CompressionMode(), 1);
  struct {
    TArcCompressionLevel level;
    int mode;
  } levels[] = {{clNone, 0}, {clFastest, 1}, {clNormal, 6}, {clMax, 9}};
  for (auto [level, mode] : levels) {
    s.SetCompressionLevel(level);
    EXPECT_EQ(s.CompressionMode(), mode) << "level " << level;
  }
  // Mode 5 lies in the clNormal band, yet it is kept as set rather than being moved to the band's
  // 6.
  s.SetCompressionMode(5);
  EXPECT_EQ(s.CompressionLevel(), clNormal);
  EXPECT_EQ(s.CompressionMode(), 5);
}

TEST(CompressionSettings, ModeAboveNineIsRefusedAndChangesNothing) {
  CompressionSettings s;
  s.SetCompressionMode(7);
  try {
    // The name passed in heads the message, and the message ends with native error 00005.
    s.SetCompressionMode(10, "Archiver");
    FAIL() << "mode 10 accepted";
  } catch (const EArcException& e) {
    EXPECT_STREQ(e.what(), "Archiver: Invalid compression mode. Mode must be in [0-9] range - Native error: 00005");
  }
  // The refused call leaves mode 7 and its clMax level in place.
  EXPECT_EQ(s.CompressionMode(), 7);
  EXPECT_EQ(s.CompressionLevel(), clMax);
  EXPECT_THROW(BlockSizeForMode(10), EArcException);
}

}  // namespace
