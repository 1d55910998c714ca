/*
 * Checks the catch-up rule against a settings file in a temporary folder. LastScheduledTime gives
 * the latest scheduled moment at or before a given time for each frequency, or none, and
 * CatchUpDue says whether a single run should make up for missed schedules. Both read only the
 * settings file and the time passed in, so each test writes the schedule and last-backup keys
 * through the fixture helpers before asking.
 */
#include <gtest/gtest.h>

#include "engine/CatchUp.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"

using platform::EncodeDateTime;
using platform::TDateTime;
namespace keys = settings::keys;

namespace {

class CatchUpTest : public ::testing::Test {
 protected:
  // Declared before ini, so the folder exists when ini's path is built from it; members are built
  // in declaration order.
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "s.ini", settings::ProgramPassphrases};

  // 2026-12-15 is a Tuesday.
  static TDateTime At(int day, int h, int m, int s = 0) { return EncodeDateTime({2026, 12, day, h, m, s, 0}); }
  // Records the same moment t under both the date key and the time key of the last backup.
  void LastBackup(TDateTime t) {
    ini.Write(keys::LastBackupDate, t);
    ini.Write(keys::LastBackupTime, t);
  }
  // Rewrites all four schedule keys, so each case in a loop fully replaces the schedule of the
  // case before.
  void Schedule(settings::Frequency f, int day, int hour, int minute) {
    ini.Write(keys::Frequency, f);
    ini.Write(keys::BackupDay, day);
    ini.Write(keys::BackupHour, hour);
    ini.Write(keys::BackupMinute, minute);
  }
};

TEST_F(CatchUpTest, LastScheduledTimeOfEachFrequency) {
  using F = settings::Frequency;
  struct Case {
    F frequency;
    int day, hour, minute;
    TDateTime now;
    // nullopt where no scheduled moment exists. Weekdays run 1 for Monday to 7 for Sunday: day 3
    // with now on Tuesday the 15th at 08:00 gives Wednesday the 9th.
    std::optional<TDateTime> expected;
  } cases[] = {
      {F::Daily, 1, 16, 30, At(15, 17, 0), At(15, 16, 30)},
      {F::Daily, 1, 16, 30, At(15, 16, 29, 59), At(14, 16, 30)},
      {F::Daily, 1, 16, 30, At(15, 16, 30), At(15, 16, 30)},  // the moment itself has passed
      {F::Daily, 1, 0, 0, At(1, 0, 0, 1), At(1, 0, 0)},
      {F::Weekly, 2, 9, 0, At(15, 10, 0), At(15, 9, 0)},  // Tuesday, after the time
      {F::Weekly, 2, 9, 0, At(15, 8, 0), At(8, 9, 0)},    // Tuesday, before it: last week's
      {F::Weekly, 7, 9, 0, At(15, 8, 0), At(13, 9, 0)},   // Sunday before
      {F::Weekly, 3, 9, 0, At(15, 8, 0), At(9, 9, 0)},    // Wednesday a week ago less a day
      {F::Hourly, 1, 16, 30, At(15, 10, 59, 59), At(15, 10, 0)},
      {F::Manual, 1, 16, 30, At(15, 10, 0), std::nullopt},
      {F::Weekly, 8, 9, 0, At(15, 10, 0), std::nullopt},  // no such weekday
  };
  for (const auto& c : cases) {
    Schedule(c.frequency, c.day, c.hour, c.minute);
    const auto got = engine::LastScheduledTime(ini, c.now);
    // Presence is checked first so the value is only read when a moment came back; the frequency
    // and day name the failing case.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << int(c.frequency) << " " << c.day;
    if (got) {
      // TDateTime values count days, so the tolerance is half a second expressed in days.
      EXPECT_NEAR(got->value, c.expected->value, 0.5 / 86400) << int(c.frequency) << " " << c.day;
    }
  }
}

// The last backup, on the 14th at 16:31, came one minute after that day's scheduled run.
TEST_F(CatchUpTest, OneRunWhenTheLastBackupIsOlderThanTheLastScheduledTime) {
  Schedule(settings::Frequency::Daily, 1, 16, 30);
  LastBackup(At(14, 16, 31));
  EXPECT_FALSE(engine::CatchUpDue(ini, At(15, 9, 0)));  // today's is still to come
  EXPECT_TRUE(engine::CatchUpDue(ini, At(15, 18, 0)));  // today's was missed
  EXPECT_TRUE(engine::CatchUpDue(ini, At(20, 8, 0)));   // several missed: one run
  LastBackup(At(15, 18, 5));                            // the catch-up ran
  EXPECT_FALSE(engine::CatchUpDue(ini, At(15, 18, 10)));
  // At the 16th 16:29 the latest scheduled moment is still the 15th at 16:30, which is earlier
  // than the backup at 18:05.
  EXPECT_FALSE(engine::CatchUpDue(ini, At(16, 16, 29)));
}

// A catch-up also needs a recorded backup, CatchUpMissed set and a frequency other than Manual;
// each step below adds or removes one of these.
TEST_F(CatchUpTest, NothingToCatchUp) {
  Schedule(settings::Frequency::Daily, 1, 16, 30);
  // Never backed up: the program has no record of a missed run.
  EXPECT_FALSE(engine::CatchUpDue(ini, At(15, 18, 0)));
  LastBackup(At(10, 12, 0));
  ini.Write(keys::CatchUpMissed, false);
  EXPECT_FALSE(engine::CatchUpDue(ini, At(15, 18, 0)));
  ini.Write(keys::CatchUpMissed, true);
  EXPECT_TRUE(engine::CatchUpDue(ini, At(15, 18, 0)));
  ini.Write(keys::Frequency, settings::Frequency::Manual);
  EXPECT_FALSE(engine::CatchUpDue(ini, At(15, 18, 0)));
}

}  // namespace
