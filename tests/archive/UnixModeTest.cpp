/*
 * Checks FindUnixMode on blocks from MakeUnixModeBlock: the file type, set-uid and set-gid bits
 * are dropped, the sticky bit is kept, an unrelated block ahead is skipped, and a flipped or
 * truncated block yields nothing.
 */
#include <gtest/gtest.h>

#include "archive/UnixMode.h"

namespace {

using archive::FindUnixMode;
using archive::MakeUnixModeBlock;

TEST(UnixMode, RoundTripWithoutSetIdBitsAndOnlyWithAGoodCrc) {
  EXPECT_EQ(FindUnixMode({MakeUnixModeBlock(0100751)}), 0751u);
  EXPECT_EQ(FindUnixMode({MakeUnixModeBlock(0106755)}), 0755u);  // set-uid and set-gid never granted
  EXPECT_EQ(FindUnixMode({MakeUnixModeBlock(0101777)}), 01777u);

  auto damaged = MakeUnixModeBlock(0644);
  damaged.data[4] ^= 0x40;
  EXPECT_EQ(FindUnixMode({damaged}), std::nullopt);
  auto cut = MakeUnixModeBlock(0644);
  cut.data.resize(5);
  EXPECT_EQ(FindUnixMode({cut}), std::nullopt);
  EXPECT_EQ(FindUnixMode({{0x0001, {1, 2, 3}}, MakeUnixModeBlock(0600)}), 0600u);
}

}  // namespace
