/*
 * Checks Crc32 against the standard check value and against zlib's crc32. It covers three ways of
 * getting a sum: Of over a whole span, Update over successive pieces followed by Value, and
 * Combine, which joins the sums of two parts given the length of the second part.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

#include "archive/Crc32.h"

using archive::Crc32;

namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, IsTheZipCrcWhetherFedWholeInPiecesOrJoined) {
  const std::string_view text = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
  EXPECT_EQ(Crc32::Of(Bytes(text)), 0xCBF43926u);
  EXPECT_EQ(Crc32::Of({}), 0u);

  Crc32 pieces;
  pieces.Update(Bytes(text.substr(0, 4)));
  pieces.Update(Bytes(text.substr(4)));
  EXPECT_EQ(pieces.Value(), 0xCBF43926u);

  // The 5 is the length of "56789", the second part, which Combine needs to shift the first sum.
  EXPECT_EQ(Crc32::Combine(Crc32::Of(Bytes("1234")), Crc32::Of(Bytes("56789")), 5), 0xCBF43926u);
}

// Long buffers take other paths than short ones: zlib's sum is the
// reference, whole, in odd pieces, and joined (a first part of sum 0 too).
TEST(Crc32, LongAndOddlyCutBuffersSumAsZlibSumsThem) {
  // The seed is fixed, so every run sums the same 300,001 bytes.
  std::vector<std::uint8_t> data(300'001);
  std::mt19937 random(3);
  for (auto& b : data) b = std::uint8_t(random());
  const auto zlibSum = [](std::span<const std::uint8_t> b) {
    return std::uint32_t(crc32(0, b.data(), static_cast<uInt>(b.size())));
  };
  const std::span<const std::uint8_t> all(data);
  const std::uint32_t expected = zlibSum(all);
  EXPECT_EQ(Crc32::Of(all), expected);
  Crc32 pieces;
  // Piece lengths grow as 1, 4, 13, 40 and so on. The last piece is cut to what remains, so the
  // pieces fall at odd lengths.
  for (std::size_t at = 0, n = 1; at < data.size(); at += n, n = n * 3 + 1)
    pieces.Update(all.subspan(at, std::min(n, data.size() - at)));
  EXPECT_EQ(pieces.Value(), expected);
  // A cut at 0 makes the first part empty, and a cut at data.size() makes the second part empty
  // with length 0. Every cut must still give the whole sum.
  for (std::size_t cut : {std::size_t(0), std::size_t(7), std::size_t(65536), data.size()})
    EXPECT_EQ(Crc32::Combine(zlibSum(all.first(cut)), zlibSum(all.subspan(cut)), data.size() - cut), expected) << cut;
  // A first part that is not empty, yet sums to 0.
  const std::vector<std::uint8_t> zeroSum = {0x9D, 0x0A, 0xD9, 0x6D};
  // These bytes are asserted to sum to 0. Combine therefore gets a first sum of 0 that stands for
  // four real bytes, and it must still shift that sum by the second part's length.
  ASSERT_EQ(zlibSum(zeroSum), 0u);
  std::vector<std::uint8_t> joined = zeroSum;
  joined.insert(joined.end(), data.begin(), data.end());
  EXPECT_EQ(Crc32::Combine(0, expected, data.size()), zlibSum(joined));
}

}  // namespace
