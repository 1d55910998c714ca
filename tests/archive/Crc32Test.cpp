#include <gtest/gtest.h>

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
  EXPECT_EQ(Crc32::Of(Bytes(text)), 0xCBF43926u);
  EXPECT_EQ(Crc32::Of({}), 0u);

  Crc32 pieces;
  pieces.Update(Bytes(text.substr(0, 4)));
  pieces.Update(Bytes(text.substr(4)));
  EXPECT_EQ(pieces.Value(), 0xCBF43926u);

  EXPECT_EQ(Crc32::Combine(Crc32::Of(Bytes("1234")), Crc32::Of(Bytes("56789")), 5), 0xCBF43926u);
}

}  // namespace
