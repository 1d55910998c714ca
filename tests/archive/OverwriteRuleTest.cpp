/*
 * Tests ShouldReplace, which decides whether an incoming entry replaces an existing one. Each
 * overwrite mode compares the two DOS date-times, and omPrompt instead returns the answer of a
 * callback. The callback must be called once for omPrompt and never for the other modes.
 */
#include <gtest/gtest.h>

#include "archive/OverwriteRule.h"

using namespace archive;

namespace {

// Moments as DOS date-times: 12/03/2021 10:00:00 and two seconds later,
// and a moment a day later but earlier in the day (the date decides).
constexpr std::uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  // Year since 1980 goes in bits 25 up, month in 21 up, day in 16 up, hour in 11 up, minute in 5
  // up and seconds halved in the low five bits. Later is therefore Earlier + 1. NextMorning adds 1
  // << 16 = 65536 for the day and loses 9 << 11 = 18432 for the hour, so it still compares
  // greater.
  return std::uint32_t(((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s / 2));
}
constexpr std::uint32_t Earlier = Dos(2021, 3, 12, 10, 0, 0);
constexpr std::uint32_t Later = Dos(2021, 3, 12, 10, 0, 2);
constexpr std::uint32_t NextMorning = Dos(2021, 3, 13, 1, 0, 0);

// Equal times replace in neither omIfNewer nor omIfOlder. The counting callback shows that no mode
// but omPrompt asks.
TEST(ShouldReplace, EachModeDecidesAsNamed) {
  struct Case {
    TArcOverwriteMode mode;
    std::uint32_t incoming, existing;
    bool replace;
  } cases[] = {
      {omAlways, Earlier, Later, true},      {omNever, Later, Earlier, false},   {omIfNewer, Later, Earlier, true},
      {omIfNewer, Earlier, Later, false},    {omIfNewer, Later, Later, false},   {omIfNewer, NextMorning, Later, true},
      {omIfOlder, Earlier, Later, true},     {omIfOlder, Later, Earlier, false}, {omIfOlder, Earlier, Earlier, false},
      {omIfOlder, Later, NextMorning, true},
  };
  for (const auto& c : cases) {
    int asked = 0;
    EXPECT_EQ(ShouldReplace(c.mode, c.incoming, c.existing, [&] { return ++asked, true; }), c.replace)
        << c.mode << " " << c.incoming << " " << c.existing;
    EXPECT_EQ(asked, 0);
  }
}

TEST(ShouldReplace, PromptLeavesItToTheQuestion) {
  for (bool answer : {true, false}) {
    int asked = 0;
    // Whatever the callback answers is the result, here with Earlier incoming over Later.
    EXPECT_EQ(ShouldReplace(omPrompt, Earlier, Later, [&] { return ++asked, answer; }), answer);
    EXPECT_EQ(asked, 1);
  }
}

}  // namespace
