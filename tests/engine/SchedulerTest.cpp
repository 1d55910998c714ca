/*
 * Tests TScheduler, which reads the backup frequency, day, hour and minute from a settings file
 * and arms an alarm against a clock the fixture controls through `now`. RefreshSchedule returns
 * the status text and sets the alarm, and ClockTick reports when the alarm fires. RunForeground
 * loops, calling a run callback for each alarm and a wait callback between checks. As the status
 * texts show, frequency 0 is hourly, 1 daily, 2 weekly and 3 manual; an unknown frequency or a
 * weekday out of range gives no text.
 */
#include <gtest/gtest.h>

#include "engine/Scheduler.h"
#include "platform/UserPort.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"

using engine::TScheduler;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

class SchedulerTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "s.ini", settings::ProgramPassphrases};
  // A TDateTime counts days, so a step of s seconds adds s / 86400 to value.
  TDateTime now;  // 2026-12-15 is a Tuesday
  // The scheduler asks the lambda for the time, so changing `now` moves its clock at once.
  TScheduler scheduler{ini, [this] { return now; }};

  // Only the day and the time vary; the month is always December 2026.
  void At(int day, int h, int m, int s = 0) { now = EncodeDateTime({2026, 12, day, h, m, s, 0}); }
  // Clock updates from the current moment for `seconds`, every 450 ms; the
  // number of alarms raised.
  int Run(double seconds) {
    int fired = 0;
    // Run(120) makes 267 ticks, with t going 0, 0.45, and so on up to 119.7.
    for (double t = 0; t < seconds; t += 0.45) {
      if (scheduler.ClockTick()) ++fired;
      now.value += 0.45 / 86400.0;
    }
    return fired;
  }
};

TEST_F(SchedulerTest, StatusTexts) {
  struct Case {
    int frequency, day, hour;
    const char* minute;
    int atHour, atMinute;
    std::optional<std::string> text;
    bool enabled;
  } cases[] = {
      {0, 1, 16, "30", 23, 40, "Next Hourly Backup due at: 0:00", true},
      {1, 1, 9, "5", 8, 0, "Next Daily Backup due at: 9:05", true},
      {2, 3, 16, "30", 10, 0, "Next Weekly Backup due on: Wednesday at 16:30", false},  // Tuesday
      {2, 2, 16, "30", 10, 0, "Next Weekly Backup due on: Tuesday at 16:30", true},
      {2, 9, 16, "30", 10, 0, std::nullopt, false},
      {3, 1, 16, "30", 10, 0, " Manual Backup Enabled. Click \"Backup Now\" to perform backup.", false},
      {7, 1, 16, "30", 10, 0, std::nullopt, false},
  };
  // Each row rewrites all four settings and refreshes on 15 December. The weekly row for Wednesday
  // names the day but leaves the alarm off, while the one for Tuesday arms it.
  for (const auto& c : cases) {
    SCOPED_TRACE("frequency " + std::to_string(c.frequency) + ", day " + std::to_string(c.day));
    ini.WriteInteger("Main", "Frequency", c.frequency);
    ini.WriteInteger("Main", "BackupDay", c.day);
    ini.WriteInteger("Main", "BackupHour", c.hour);
    // The minute is stored as text here and as an integer elsewhere, and both forms are read; "5"
    // shows as 9:05.
    ini.WriteString("Main", "BackupMinute", c.minute);
    At(15, c.atHour, c.atMinute);
    EXPECT_EQ(scheduler.RefreshSchedule(), c.text) << c.frequency;
    EXPECT_EQ(scheduler.Alarm().Enabled(), c.enabled) << c.frequency;
  }
}

TEST_F(SchedulerTest, MissingSettingsMeanADailyBackupAtHalfPastFour) {
  // With nothing in the file, the defaults are a daily backup at 16:30 and an alarm run type of 0.
  At(15, 10, 0);
  EXPECT_EQ(scheduler.RefreshSchedule(), "Next Daily Backup due at: 16:30");
  EXPECT_EQ(scheduler.AlarmRunType(), 0);
}

TEST_F(SchedulerTest, AnAlarmFiresOncePerTimeAndNotWhenAlreadyPassed) {
  ini.WriteInteger("Main", "Frequency", 1);
  ini.WriteInteger("Main", "BackupHour", 16);
  ini.WriteInteger("Main", "BackupMinute", 30);
  // Started at 17:00: nothing today.
  At(15, 17, 0);
  scheduler.RefreshSchedule();
  EXPECT_EQ(Run(120), 0);
  // Through midnight to the next day's alarm: exactly one.
  At(16, 0, 0);
  EXPECT_EQ(Run(2), 0);
  At(16, 16, 29, 50);
  // The 130 seconds from 16:29:50 cross 16:30 once, and the alarm fires exactly once in that span.
  EXPECT_EQ(Run(130), 1);
}

TEST_F(SchedulerTest, HourlyAtTwentyThreeFortyFiresAtMidnight) {
  ini.WriteInteger("Main", "Frequency", 0);
  At(15, 23, 40);
  EXPECT_EQ(scheduler.RefreshSchedule(), "Next Hourly Backup due at: 0:00");
  At(15, 23, 59, 50);
  // From 23:59:50 the 80 seconds cross midnight, where the 0:00 alarm fires once.
  EXPECT_EQ(Run(80), 1);
}

TEST_F(SchedulerTest, ARunPastTheNextHourDoesNotRunTwice) {
  ini.WriteInteger("Main", "Frequency", 0);
  At(15, 10, 59, 55);
  scheduler.RefreshSchedule();  // alarm at 11:00
  EXPECT_EQ(Run(10), 1);        // the run starts at 11:00 ...
  At(15, 11, 0, 30);            // ... and ends within the same minute
  // Refreshing at 11:00:30, already past the 11:00 alarm, arms 12:00, so the 60 seconds that
  // follow raise nothing.
  scheduler.RefreshSchedule();  // the end of a run recomputes: 12:00
  EXPECT_EQ(scheduler.Alarm().Hour(), 12);
  EXPECT_EQ(Run(60), 0);
}

TEST_F(SchedulerTest, ForegroundRunsEachAlarmOnceOverDays) {
  struct Case {
    int frequency;
    int runs;  // from 16:29 on the Tuesday to 16:29 two days later
  };
  for (auto c : {Case{1, 2}, Case{0, 48}, Case{2, 0}, Case{3, 0}}) {
    SCOPED_TRACE(c.frequency);
    ini.WriteInteger("Main", "Frequency", c.frequency);
    ini.WriteInteger("Main", "BackupDay", 3);  // Wednesday: one run in the window
    At(15, 16, 29);
    const TDateTime end{now.value + 2};
    std::atomic<bool> stop = false;
    platform::ScriptedPort activity;
    int runs = 0;
    engine::RunForeground(scheduler, stop, activity,
                          {[&](int) {
                             ++runs;
                             now.value += 70.0 / 86400;  // a run of 70 seconds
                             scheduler.RefreshSchedule();
                           },
                           [&](std::chrono::milliseconds ms) {
                             now.value += ms.count() / 86400000.0;
                             if (now.value >= end.value) stop = true;
                           }});
    // Weekly expects the single Wednesday 16:30 run inside the two days.
    EXPECT_EQ(runs, c.frequency == 2 ? 1 : c.runs);
    ASSERT_FALSE(activity.Records().empty());
  }
}

TEST_F(SchedulerTest, ApplyStoresThePanelAndManualNeverRuns) {
  At(15, 10, 0);
  std::optional<std::string> status;
  // Frequency 3 is manual, so Apply leaves the alarm off and two minutes of ticks fire nothing.
  EXPECT_EQ(scheduler.Apply(3, 4, 9, 5, &status), "Scheduler Program Updated.");
  EXPECT_EQ(ini.ReadInteger("Main", "Frequency", -1), 3);
  EXPECT_EQ(ini.ReadInteger("Main", "BackupDay", -1), 5);
  EXPECT_EQ(ini.ReadString("Main", "BackupMinute", ""), "5");
  EXPECT_FALSE(scheduler.Alarm().Enabled());
  EXPECT_EQ(Run(120), 0);

  // The time control is enabled for daily but not for hourly or manual, and the day control for
  // weekly but not for daily.
  EXPECT_EQ(engine::FrequencyClick(0).time, false);
  EXPECT_EQ(engine::FrequencyClick(1).time, true);
  EXPECT_EQ(engine::FrequencyClick(1).day, false);
  EXPECT_EQ(engine::FrequencyClick(2).day, true);
  EXPECT_EQ(engine::FrequencyClick(3).time, false);
}

}  // namespace
