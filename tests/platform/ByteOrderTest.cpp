/*
 * Tests the little-endian, big-endian and both-endian readers and writers. The both-endian form
 * writes the little-endian half first and then the big-endian one, as ISO 9660 stores them. Its
 * readers return both halves, and Agree() tells whether they match.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/ByteOrder.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes into a zeroed N-byte array and compares all of it, so a byte the put left out stays zero
// and shows.
template <std::size_t N, typename Put>
Bytes Written(Put put) {
  std::array<std::uint8_t, N> b{};
  put(b.data());
  return Bytes(b.begin(), b.end());
}

TEST(ByteOrder, FieldsHaveTheirKnownBytes) {
  EXPECT_EQ(Written<2>([](auto* p) { le::Put16(p, 0x1234); }), (Bytes{0x34, 0x12}));
  EXPECT_EQ(Written<4>([](auto* p) { le::Put32(p, 0x12345678); }), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Written<8>([](auto* p) { le::Put64(p, 0x0102030405060708); }),
            (Bytes{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(Written<2>([](auto* p) { be::Put16(p, 0x1234); }), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Written<4>([](auto* p) { be::Put32(p, 0x12345678); }), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(Written<8>([](auto* p) { be::Put64(p, 0x0102030405060708); }),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
  // A 2048-byte sector count and a volume of 333,000 blocks as an ISO 9660
  // image stores them.
  EXPECT_EQ(Written<4>([](auto* p) { both::Put16(p, 2048); }), (Bytes{0x00, 0x08, 0x08, 0x00}));
  EXPECT_EQ(Written<8>([](auto* p) { both::Put32(p, 333000); }),
            (Bytes{0xC8, 0x14, 0x05, 0x00, 0x00, 0x05, 0x14, 0xC8}));
}

// High bits set in every byte: a sign extension or a lost shift shows.
TEST(ByteOrder, ReadsGiveBackWhatWasWritten) {
  const Bytes b = {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88};
  EXPECT_EQ(le::Get16(b.data()), 0xE2F1);
  EXPECT_EQ(le::Get32(b.data()), 0xC4D3E2F1u);
  EXPECT_EQ(le::Get64(b.data()), 0x8897A6B5C4D3E2F1u);
  EXPECT_EQ(be::Get16(b.data()), 0xF1E2);
  EXPECT_EQ(be::Get32(b.data()), 0xF1E2D3C4u);
  EXPECT_EQ(be::Get64(b.data()), 0xF1E2D3C4B5A69788u);

  // All zeros, all ones, and only the top and bottom bits set, each round-tripped through both
  // orders.
  for (std::uint64_t v : {std::uint64_t(0), std::uint64_t(0xFFFFFFFFFFFFFFFF), std::uint64_t(0x8000000000000001)}) {
    std::uint8_t p[8];
    be::Put64(p, v);
    EXPECT_EQ(be::Get64(p), v);
    le::Put64(p, v);
    EXPECT_EQ(le::Get64(p), v);
  }
  // Compiles only if be::Get32 can run at compile time.
  static_assert(be::Get32(std::array<std::uint8_t, 4>{0, 0, 8, 0}.data()) == 2048);
}

TEST(ByteOrder, BothEndianReadsSayWhenTheHalvesDisagree) {
  const Bytes good16 = {0x00, 0x08, 0x08, 0x00};
  const Bytes good32 = {0xC8, 0x14, 0x05, 0x00, 0x00, 0x05, 0x14, 0xC8};
  auto a = both::Get16(good16.data());
  EXPECT_TRUE(a.Agree());
  EXPECT_EQ(a.little, 2048);
  auto b = both::Get32(good32.data());
  EXPECT_TRUE(b.Agree());
  EXPECT_EQ(b.big, 333000u);

  // One flipped bit in either half, and a pair written by a tool that put
  // the same order twice.
  const Bytes flippedLittle = {0xC9, 0x14, 0x05, 0x00, 0x00, 0x05, 0x14, 0xC8};
  const Bytes flippedBig = {0xC8, 0x14, 0x05, 0x00, 0x80, 0x05, 0x14, 0xC8};
  // The same pair of bytes reads as 0x0800 = 2048 little-endian but 0x0008 = 8 big-endian.
  const Bytes sameOrderTwice = {0x00, 0x08, 0x00, 0x08};
  // Only the lowest bit of the little half changed, so little reads 333001 while big still reads
  // 333000.
  auto c = both::Get32(flippedLittle.data());
  EXPECT_FALSE(c.Agree());
  EXPECT_EQ(c.little, 333001u);
  EXPECT_EQ(c.big, 333000u);
  EXPECT_FALSE(both::Get32(flippedBig.data()).Agree());
  auto d = both::Get16(sameOrderTwice.data());
  EXPECT_FALSE(d.Agree());
  EXPECT_EQ(d.little, 2048);
  EXPECT_EQ(d.big, 8);
}

}  // namespace
