/*
 * Tests TDateTime, a count of days from 1899-12-30 whose fraction is the time of day. It covers
 * conversions to and from civil fields, the fixed dd/mm/yyyy and hh:mm:ss texts, parsing, MS-DOS
 * packed date-times and time_t. The DOS value keeps the date in its upper 16 bits and the time, in
 * two-second steps, in the lower 16. FixedZone pins the local zone through TZ for the tests whose
 * results depend on it, and puts the previous value back when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/DateTime.h"

namespace platform {
// Readable failures: the value and what it decodes to.
void PrintTo(TDateTime t, std::ostream* os) {
  auto c = DecodeDateTime(t);
  char buf[80];
  // %.12g keeps enough digits to tell apart values a few milliseconds apart.
  std::snprintf(buf, sizeof buf, "%.12g (%04d-%02d-%02d %02d:%02d:%02d.%03d)", t.value, c.year, c.month, c.day, c.hour,
                c.minute, c.second, c.millisecond);
  *os << buf;
}
}  // namespace platform

using namespace platform;

namespace {

std::string Show(const CivilDateTime& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute,
                c.second, c.millisecond);
  return buf;
}

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime({y, m, d, h, n, s, ms});
}

// Raw DOS fields, unchecked, so invalid combinations can be built.
constexpr std::uint32_t PackDos(unsigned yearsSince1980, unsigned m, unsigned d, unsigned h, unsigned n,
                                unsigned twoSeconds) {
  // Example: PackDos(44, 2, 29, 0, 0, 0) puts (44 << 9) | (2 << 5) | 29 = 0x585D in the upper
  // half, giving 0x585D0000 for 29 February 2024.
  return (((yearsSince1980 << 9) | (m << 5) | d) << 16) | (h << 11) | (n << 5) | twoSeconds;
}

// A fixed zone with summer time, written as a POSIX rule so no zone database is needed.
class FixedZone {
 public:
  explicit FixedZone(const char* tz) {
    // Saved so the destructor can restore the earlier TZ, or remove it if there was none; tzset
    // makes the C library read the changed variable.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// One hour ahead of UTC, with one more hour of summer time from the last Sunday of March to the
// last Sunday of October, ending at 03:00.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(DateTime, EncodesAndDecodesKnownDays) {
  struct Case {
    CivilDateTime civil;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},       {{1899, 12, 30, 6, 0, 0, 0}, 0.25},
      {{1899, 12, 31, 18, 0, 0, 0}, 1.75},     {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},     {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0}, {{1899, 12, 29, 0, 0, 0, 0}, -1.0},
  };
  // Value 0 is midnight on 1899-12-30 and whole days count from there, while fractions give the
  // hour: 0.25 is 06:00, 1.75 is 18:00 the next day, and -1.0 is the day before.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.civil).value, c.value) << Show(c.civil);
    EXPECT_EQ(Show(DecodeDateTime({c.value})), Show(c.civil)) << c.value;
  }
}

TEST(DateTime, RoundTripsToTheMillisecond) {
  // Includes the first and last millisecond of a day and of the range up to 9999, where rounding
  // errors in the fraction would show.
  for (CivilDateTime c : {CivilDateTime{1899, 12, 30, 0, 0, 0, 1}, CivilDateTime{1899, 12, 30, 23, 59, 59, 999},
                          CivilDateTime{1980, 1, 1, 0, 0, 0, 0}, CivilDateTime{2024, 2, 29, 13, 14, 15, 16},
                          CivilDateTime{2107, 12, 31, 23, 59, 59, 999}, CivilDateTime{9999, 12, 31, 23, 59, 59, 999}}) {
    EXPECT_EQ(Show(DecodeDateTime(EncodeDateTime(c))), Show(c));
  }
}

TEST(DateTime, DecodesTheNeverBackedUpDefault) {
  // The stored default for the last backup moment.
  TDateTime never{0.000505050505050505};
  // 0.000505... days times 86400 gives 43.636 seconds past day zero.
  EXPECT_EQ(Show(DecodeDateTime(never)), "1899-12-30 00:00:43.636");
  EXPECT_EQ(FormatDate(never), "30/12/1899");
  EXPECT_EQ(FormatTime(never), "00:00:43");
  EXPECT_EQ(DateTimeStamp(never), "30/12/1899 00:00:43");
}

TEST(DateTime, ValueJustShortOfMidnightRoundsToTheNextDay) {
  // Rounding to the millisecond must carry into the date, not show 24:00:00.
  TDateTime t{1.0 - 1e-10};
  // 1 - 1e-10 days is under a hundredth of a millisecond short of midnight, so rounding gives
  // exactly the next day, and the stamp then drops the time.
  EXPECT_EQ(Show(DecodeDateTime(t)), "1899-12-31 00:00:00.000");
  EXPECT_EQ(DateTimeStamp(t), "31/12/1899");
}

TEST(DateTime, DateOfAndTimeOfSplitTheValue) {
  // The third value lies before day zero, so the split is also checked on a negative value.
  for (CivilDateTime c : {CivilDateTime{2024, 2, 29, 23, 59, 59, 999}, CivilDateTime{1899, 12, 30, 6, 0, 0, 0},
                          CivilDateTime{1899, 12, 28, 6, 0, 0, 0}}) {
    TDateTime t = EncodeDateTime(c);
    EXPECT_EQ(DateOf(t), At(c.year, c.month, c.day)) << Show(c);
    EXPECT_EQ(Show(DecodeDateTime(TimeOf(t))), Show({1899, 12, 30, c.hour, c.minute, c.second, c.millisecond}))
        << Show(c);
  }
}

TEST(DateTime, FormatsWithFixedPatterns) {
  TDateTime t = At(2024, 3, 5, 7, 8, 9, 999);
  EXPECT_EQ(FormatDate(t), "05/03/2024");
  EXPECT_EQ(FormatTime(t), "07:08:09");  // milliseconds are cut, not rounded
  EXPECT_EQ(DateTimeStamp(t), "05/03/2024 07:08:09");
}

TEST(DateTime, StampLeavesOutTheTimeOnlyAtExactMidnight) {
  EXPECT_EQ(DateTimeStamp(At(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(DateTimeStamp(TDateTime{0.0}), "30/12/1899");
  // A few milliseconds past midnight is not midnight, though it shows as such.
  EXPECT_EQ(DateTimeStamp(At(2024, 3, 5, 0, 0, 0, 1)), "05/03/2024 00:00:00");
  EXPECT_EQ(DateTimeStamp(At(2024, 3, 5, 0, 0, 1)), "05/03/2024 00:00:01");
  EXPECT_EQ(DateTimeStamp(At(2024, 3, 4, 23, 59, 59, 999)), "04/03/2024 23:59:59");
}

// Dates are d/m/y with one or two digits for day and month and a two- or four-digit year, with
// spaces allowed only around the whole text. Signs, other separators, extra or empty fields,
// impossible days and year 0 are rejected.
TEST(DateTime, ParsesDates) {
  struct Case {
    const char* text;
    std::optional<TDateTime> expected;
  } cases[] = {
      {"1/2/2024", At(2024, 2, 1)},
      {"01/02/2024", At(2024, 2, 1)},
      {" 01/02/2024 ", At(2024, 2, 1)},
      {"29/02/2024", At(2024, 2, 29)},
      {"30/12/1899", TDateTime{0.0}},
      {"31/12/9999", At(9999, 12, 31)},
      {"29/02/2023", std::nullopt},
      {"31/02/2024", std::nullopt},
      {"31/04/2024", std::nullopt},
      {"0/1/2024", std::nullopt},
      {"1/13/2024", std::nullopt},
      {"1/0/2024", std::nullopt},
      {"1/1/0000", std::nullopt},
      {"001/02/2024", std::nullopt},
      {"1/2/20245", std::nullopt},
      {"1/2", std::nullopt},
      {"1/2/2024/5", std::nullopt},
      {"1//2024", std::nullopt},
      {"1-2-2024", std::nullopt},
      {"1/2/2024x", std::nullopt},
      {"a/b/cdef", std::nullopt},
      {"+1/2/2024", std::nullopt},
      {"-1/2/2024", std::nullopt},
      {"1/2/-1", std::nullopt},
      {"1/2/ 24", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DateTime, TwoDigitYearsLandWithinFiftyYearsOfToday) {
  // The expected year depends on today, so the test reads Now and checks only the last two digits
  // and a distance of at most 50 years.
  int thisYear = DecodeDateTime(Now()).year;
  for (int yy : {0, 24, 49, 50, 51, 99}) {
    // yy is always written with two digits: 0 becomes "1/6/00", and 49 becomes "1/6/49".
    std::string text = "1/6/" + std::to_string(yy / 10) + std::to_string(yy % 10);
    auto parsed = ParseDate(text);
    ASSERT_TRUE(parsed) << text;
    int year = DecodeDateTime(*parsed).year;
    EXPECT_EQ(year % 100, yy) << text;
    EXPECT_LE(std::abs(year - thisYear), 50) << text;
  }
}

TEST(DateTime, ParsesTimes) {
  // Parsed times land on day zero, so they have no whole-day part.
  auto time = [](int h, int n, int s) { return EncodeDateTime({1899, 12, 30, h, n, s, 0}); };
  struct Case {
    const char* text;
    std::optional<TDateTime> expected;
  } cases[] = {
      {"7:05", time(7, 5, 0)},        {"07:05:09", time(7, 5, 9)}, {"0:0:0", TDateTime{0.0}},
      {"23:59:59", time(23, 59, 59)}, {"24:00", std::nullopt},     {"12:60", std::nullopt},
      {"12:00:60", std::nullopt},     {"12", std::nullopt},        {"12:00:00:00", std::nullopt},
      {"12::00", std::nullopt},       {"12:00:", std::nullopt},    {"123:00", std::nullopt},
      {"12.30", std::nullopt},        {"ab:cd", std::nullopt},     {"-1:30", std::nullopt},
      {"1:-5", std::nullopt},         {"+1:30", std::nullopt},     {"", std::nullopt},
  };
  // Hours must be below 24, and minutes and seconds below 60. A three-digit hour, signs, dots, a
  // fourth field and empty fields are rejected.
  for (const auto& c : cases) EXPECT_EQ(ParseTime(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DosDateTime, PacksFieldsAndRoundsSecondsDown) {
  struct Case {
    TDateTime t;
    // DOS seconds are kept in two-second steps, so 21.999 seconds packs the same as 20.
    std::uint32_t dos;
  } cases[] = {
      {At(2023, 11, 14, 23, 13, 20), 0x576EB9AA},
      {At(2023, 11, 14, 23, 13, 21, 999), 0x576EB9AA},
      {At(1980, 1, 1), 0x00210000},
      {At(2107, 12, 31, 23, 59, 58), 0xFF9FBF7D},
      {At(2107, 12, 31, 23, 59, 59, 999), 0xFF9FBF7D},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToDos(c.t), c.dos) << Show(DecodeDateTime(c.t));
}

TEST(DosDateTime, ClampsOutsideTheRepresentableYears) {
  // Moments before 1980 all pack as 1980-01-01 00:00:00, and those after 2107 as 2107-12-31
  // 23:59:58, the last value that can be packed.
  for (TDateTime early : {TDateTime{0.0}, TDateTime{0.000505050505050505}, At(1979, 12, 31, 23, 59, 59, 999)})
    EXPECT_EQ(DateTimeToDos(early), 0x00210000u) << Show(DecodeDateTime(early));
  for (TDateTime late : {At(2108, 1, 1), At(2500, 6, 15, 12, 0, 0), At(9999, 12, 31, 23, 59, 59)})
    EXPECT_EQ(DateTimeToDos(late), 0xFF9FBF7Du) << Show(DecodeDateTime(late));
}

TEST(DosDateTime, DecodesValidValues) {
  struct Case {
    std::uint32_t dos;
    const char* civil;
  } cases[] = {
      {0x576EB9AA, "2023-11-14 23:13:20.000"},
      {0x00210000, "1980-01-01 00:00:00.000"},
      {0xFF9FBF7D, "2107-12-31 23:59:58.000"},
      {PackDos(44, 2, 29, 0, 0, 0), "2024-02-29 00:00:00.000"},
  };
  // Each valid value decodes to its civil moment and packs back to the same bits.
  for (const auto& c : cases) {
    auto t = DosToDateTime(c.dos);
    ASSERT_TRUE(t) << std::hex << c.dos;
    EXPECT_EQ(Show(DecodeDateTime(*t)), c.civil);
    EXPECT_EQ(DateTimeToDos(*t), c.dos);
  }
}

TEST(DosDateTime, RejectsInvalidFields) {
  for (std::uint32_t dos : {
           0u,                             // month 0 and day 0
           PackDos(44, 0, 1, 0, 0, 0),     // month 0
           PackDos(44, 13, 1, 0, 0, 0),    // month 13
           PackDos(44, 1, 0, 0, 0, 0),     // day 0
           PackDos(44, 4, 31, 0, 0, 0),    // 31 April
           PackDos(43, 2, 29, 0, 0, 0),    // 29 February 2023
           PackDos(44, 1, 1, 24, 0, 0),    // hour 24
           PackDos(44, 1, 1, 23, 60, 0),   // minute 60
           PackDos(44, 1, 1, 23, 59, 30),  // second 60
       }) {
    EXPECT_EQ(DosToDateTime(dos), std::nullopt) << std::hex << dos;
    // The time_t conversion rejects exactly the same fields.
    EXPECT_EQ(DosToTimeT(dos), std::nullopt) << std::hex << dos;
  }
}

TEST(DosDateTime, TimeTUsesLocalTime) {
  FixedZone zone(CentralEurope);
  EXPECT_EQ(TimeTToDos(1700000000), 0x576EB9AAu);                            // 23:13:20 CET
  EXPECT_EQ(TimeTToDos(1690000000), PackDos(43, 7, 22, 6, 26, 20));          // 06:26:40 CEST
  EXPECT_EQ(TimeTToDos(315529199), 0x00210000u);                             // 23:59:59 local, 1979
  EXPECT_EQ(DosToTimeT(0x00210000), std::optional<std::time_t>(315529200));  // 1980 starts an hour before UTC
}

TEST(DosDateTime, TimeTRoundTripsToEvenSeconds) {
  FixedZone zone(CentralEurope);
  for (std::time_t t :
       {std::time_t(315529200), std::time_t(1690000000), std::time_t(1690000001), std::time_t(1700000000),
        std::time_t(1700000001), std::time_t(4354815598), std::time_t(4354815599)}) {
    auto back = DosToTimeT(TimeTToDos(t));
    ASSERT_TRUE(back) << t;
    // Subtracting t % 2 matches the two-second DOS step: odd seconds come back one less.
    EXPECT_EQ(*back, t - t % 2) << t;
  }
}

TEST(DosDateTime, ToTimeTAgreesWithTheSystemAcrossOffsetChanges) {
  FixedZone zone(CentralEurope);
  // Every hour of the days the clocks go forward and back, and of a plain day.
  struct Day {
    int month, day;
  };
  for (Day d : {Day{3, 25}, Day{3, 26}, Day{10, 29}})
    for (int hour = 0; hour < 24; ++hour)
      for (int minute : {0, 30, 59}) {
        // The hour the clocks go back happens twice; which one the system
        // picks depends on its previous call, so either is right.
        if (d.month == 10 && hour == 2) continue;
        const std::uint32_t dos = PackDos(43, d.month, d.day, hour, minute, 58);
        // The direct conversion from DOS fields must match going through TDateTime and ToTimeT at
        // every tested hour, including the missing hour on 26 March.
        EXPECT_EQ(DosToTimeT(dos), ToTimeT(*DosToDateTime(dos)))
            << d.month << "/" << d.day << " " << hour << ":" << minute;
      }
  // Another zone is seen at once, not after what was kept for the first.
  const std::uint32_t noon = PackDos(43, 7, 1, 12, 0, 0);
  // Noon on 1 July is summer time here, two hours ahead of UTC, so under UTC the same wall-clock
  // noon is 7200 seconds later.
  const auto central = DosToTimeT(noon);
  {
    FixedZone utc("UTC0");
    EXPECT_EQ(*DosToTimeT(noon), *central + 2 * 3600);
  }
}

TEST(DateTime, TimeTConversionsFollowTheLocalZone) {
  FixedZone zone(CentralEurope);
  EXPECT_EQ(Show(DecodeDateTime(FromTimeT(1690000000))), "2023-07-22 06:26:40.000");
  // ToTimeT undoes FromTimeT in the same zone, down to time_t 0.
  EXPECT_EQ(ToTimeT(At(2023, 7, 22, 6, 26, 40)), 1690000000);
  EXPECT_EQ(ToTimeT(FromTimeT(0)), 0);
}

}  // namespace
