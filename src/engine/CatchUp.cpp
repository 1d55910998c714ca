/*
 * Decides whether a scheduled backup was missed. LastScheduledTime turns the frequency, hour,
 * minute and day settings into the latest scheduled moment not after now. CatchUpDue compares that
 * moment with the stored moment of the last backup, both rounded to whole seconds.
 */
#include "engine/CatchUp.h"

#include <cmath>

#include "engine/Scheduler.h"
#include "settings/KeyTable.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

namespace keys = settings::keys;
using platform::TDateTime;

// Whole seconds, so a moment stored as text (to the second) compares fairly.
double Seconds(TDateTime t) { return std::floor(t.value * 86400.0 + 0.5); }

}  // namespace

std::optional<TDateTime> LastScheduledTime(settings::TSECURITYINI& ini, TDateTime now) {
  const TDateTime today = platform::DateOf(now);
  // The scheduler's own assumption for a missing time.
  const int hour = ini.Read(keys::BackupHour, 16), minute = ini.Read(keys::BackupMinute, 30);
  // An out-of-range time gives nullopt even for an hourly schedule, which does not use the time.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  const double timeOfDay = (hour * 60 + minute) / 1440.0;
  switch (ini.Read(keys::Frequency)) {
    case settings::Frequency::Hourly: {
      auto c = platform::DecodeDateTime(now);
      c.minute = c.second = c.millisecond = 0;
      return platform::EncodeDateTime(c);
    }
    case settings::Frequency::Daily: {
      TDateTime t{today.value + timeOfDay};
      // A time still ahead today falls back a day. For example, at 10:00 with a time of 16:30, the
      // result is yesterday at 16:30.
      if (Seconds(t) > Seconds(now)) t.value -= 1;
      return t;
    }
    case settings::Frequency::Weekly: {
      const int day = ini.Read(keys::BackupDay);
      if (day < 1 || day > 7) return std::nullopt;
      // This is the number of days back to the chosen weekday. For example, on a Wednesday (3)
      // with day 1, back is 2. On the day itself back is 0, and a time still ahead then steps back
      // a week.
      const int back = (IsoWeekday(now) - day + 7) % 7;
      TDateTime t{today.value - back + timeOfDay};
      if (Seconds(t) > Seconds(now)) t.value -= 7;
      return t;
    }
    default:
      return std::nullopt;
  }
}

bool CatchUpDue(settings::TSECURITYINI& ini, TDateTime now) {
  if (!ini.Read(keys::CatchUpMissed)) return false;
  // The date comes from one key and the time of day from another, added together.
  const TDateTime last{platform::DateOf(ini.Read(keys::LastBackupDate)).value +
                       platform::TimeOf(ini.Read(keys::LastBackupTime)).value};
  if (platform::DateOf(last).value < 1) return false;  // never backed up
  const auto scheduled = LastScheduledTime(ini, now);
  // A missing scheduled time (manual or unnamed schedule) never makes a catch-up due.
  return scheduled && Seconds(last) < Seconds(*scheduled);
}

}  // namespace engine
