/*
 * Checks SizeText, which writes a byte count in bytes, KB, MB, GB or TB by powers of 1000 and cuts
 * extra digits rather than rounding. It gives nothing for counts of sixteen digits or more.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/SizeText.h"

namespace {

TEST(SizeTextTest, EveryDigitCountFollowsItsRow) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {7, "7 bytes"},
      {42, "42 bytes"},
      {999, "999 bytes"},
      {1'000, "1.000 KB"},
      {1'999, "1.999 KB"},
      {12'345, "12.34 KB"},
      {123'456, "123.45 KB"},
      {999'999, "999.99 KB"},  // cut, never rounded up to the next unit
      {1'234'567, "1.234 MB"},
      {12'345'678, "12.34 MB"},
      {123'456'789, "123.45 MB"},
      {1'234'567'890, "1.234 GB"},
      {12'345'678'901, "12.345 GB"},
      {123'456'789'012, "123.456 GB"},
      {1'234'567'890'123, "1.2345 TB"},
      {12'345'678'901'234, "12.3456 TB"},
      {123'456'789'012'345, "123.456 TB"},
      {999'999'999'999'999, "999.999 TB"},
  };
  // One row per digit count from one to fifteen, plus 1,999 and 999,999, where rounding would
  // change the text.
  for (const auto& c : cases) EXPECT_EQ(engine::SizeText(c.bytes), c.text) << c.bytes;
}

TEST(SizeTextTest, SixteenDigitsOrMoreGiveNothingToShow) {
  EXPECT_EQ(engine::SizeText(1'000'000'000'000'000), std::nullopt);
  EXPECT_EQ(engine::SizeText(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
}

}  // namespace
