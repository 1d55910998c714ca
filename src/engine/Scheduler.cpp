#include "engine/Scheduler.h"

#include <chrono>

#include "settings/KeyTable.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

namespace keys = settings::keys;
using settings::Frequency;

int Seconds(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

constexpr const char* DayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

int IsoWeekday(platform::TDateTime t) {
  auto c = platform::DecodeDateTime(t);
  std::chrono::year_month_day ymd{std::chrono::year{c.year}, std::chrono::month{unsigned(c.month)},
                                  std::chrono::day{unsigned(c.day)}};
  return int(std::chrono::weekday{std::chrono::sys_days{ymd}}.iso_encoding());
}

void TClockAlarm::Rearm(const platform::CivilDateTime& now) {
  const int alarm = Seconds(hour_, minute_, second_);
  armed_ = Seconds(now.hour, now.minute, now.second) < alarm || alarm == 0;
}

void TClockAlarm::SetAlarm(int hour, int minute, int second, platform::TDateTime now) {
  // The schedule is recomputed every minute; setting the same time again
  // must not disarm an alarm that is due in this very second and has not
  // fired yet, or that day's backup would be lost.
  if (set_ && hour == hour_ && minute == minute_ && second == second_) return;
  set_ = true;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
  Rearm(platform::DecodeDateTime(now));
}

bool TClockAlarm::Tick(platform::TDateTime now) {
  auto c = platform::DecodeDateTime(now);
  bool due = enabled_ && c.hour == hour_ && c.minute == minute_ && c.second >= second_ && c.second < second_ + 60;
  if (!due) {
    Rearm(c);
    return false;
  }
  if (!armed_) return false;
  armed_ = false;
  return true;
}

FrequencyControls FrequencyClick(int frequency) {
  switch (frequency) {
    case 1:
      return {false, true};
    case 2:
      return {true, true};
    default:
      return {false, false};  // hourly and manual show neither
  }
}

std::optional<std::string> TScheduler::RefreshSchedule() {
  alarm_.SetEnabled(false);
  // Without a stored time the schedule runs at 16:30, the time a first start
  // writes, not at the table's 0:00.
  std::string minuteText = ini_.ReadText(keys::BackupMinute, "30");
  if (minuteText.size() != 2) minuteText = "0" + minuteText;
  const platform::TDateTime now = now_();
  switch (ini_.Read(keys::Frequency)) {
    case Frequency::Hourly: {
      int h = (platform::DecodeDateTime(now).hour + 1) % 24;
      alarm_.SetAlarm(h, 0, 0, now);
      alarm_.SetEnabled(true);
      return "Next Hourly Backup due at: " + std::to_string(h) + ":00";
    }
    case Frequency::Daily:
      alarm_.SetAlarm(ini_.Read(keys::BackupHour, 16), ini_.Read(keys::BackupMinute, 30), 0, now);
      alarm_.SetEnabled(true);
      return "Next Daily Backup due at: " + ini_.ReadText(keys::BackupHour, "16") + ":" + minuteText;
    case Frequency::Weekly: {
      int day = ini_.Read(keys::BackupDay);
      if (IsoWeekday(now) == day) {
        alarm_.SetAlarm(ini_.Read(keys::BackupHour, 16), ini_.Read(keys::BackupMinute, 30), 0, now);
        alarm_.SetEnabled(true);
      }
      if (day < 1 || day > 7) return std::nullopt;
      return std::string("Next Weekly Backup due on: ") + DayNames[day - 1] + " at " +
             ini_.ReadText(keys::BackupHour, "16") + ":" + minuteText;
    }
    case Frequency::Manual:
      return " Manual Backup Enabled. Click \"Backup Now\" to perform backup.";
    default:
      return std::nullopt;
  }
}

std::string TScheduler::Apply(int frequency, int dayPosition, int hour, int minute,
                              std::optional<std::string>* status) {
  {
    settings::TSECURITYINI::Batch batch(ini_);  // one save for the four values
    ini_.Write(keys::Frequency, static_cast<Frequency>(frequency));
    ini_.Write(keys::BackupDay, dayPosition + 1);
    ini_.Write(keys::BackupHour, hour);
    ini_.Write(keys::BackupMinute, minute);
  }
  auto text = RefreshSchedule();
  if (status) *status = text;
  return "Scheduler Program Updated.";
}

int TScheduler::AlarmRunType() { return static_cast<int>(ini_.Read(keys::BackupType)); }

void RunForeground(TScheduler& scheduler, const std::atomic<bool>& stop, platform::ActivityPort& activity,
                   const ForegroundSchedule& with) {
  constexpr double Minute = 1.0 / (24 * 60);
  auto refresh = [&] {
    if (auto text = scheduler.RefreshSchedule()) activity.SetStatus(*text);
  };
  refresh();
  platform::TDateTime lastRefresh = scheduler.Now();
  while (!stop) {
    // The clock is updated before the schedule at the same moment, so a
    // recomputation in the alarm's first second cannot move the alarm on
    // before it fired.
    if (scheduler.ClockTick()) {
      // The run refreshes the schedule at its end, from the hour it ended.
      with.runBackup(scheduler.AlarmRunType());
      lastRefresh = scheduler.Now();
    }
    if (scheduler.Now().value - lastRefresh.value >= Minute) {
      refresh();
      lastRefresh = scheduler.Now();
    }
    with.sleep(std::chrono::milliseconds(450));
  }
}

}  // namespace engine
