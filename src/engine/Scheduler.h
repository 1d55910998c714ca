#pragma once
// The scheduler: the clock's alarm that starts a backup by itself, and the
// recomputation of that alarm and of the next-backup text from the
// settings. The clock is handed in, so days and hours can be driven
// without waiting for them.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/ActivityPort.h"
#include "platform/DateTime.h"

namespace settings {
class TSECURITYINI;
}

namespace engine {

// The clock's alarm: fires at most once per alarm time until the time of
// day has wrapped past midnight, so a time already passed when the program
// starts waits for the next day.
class TClockAlarm {
 public:
  void SetAlarm(int hour, int minute, int second, platform::TDateTime now);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  int Hour() const { return hour_; }
  int Minute() const { return minute_; }
  // One update of the clock (every 450 ms in the program); true when the
  // alarm fires now.
  bool Tick(platform::TDateTime now);

 private:
  void Rearm(const platform::CivilDateTime& now);
  int hour_ = 0, minute_ = 0, second_ = 0;
  bool enabled_ = false;
  bool armed_ = false;
  bool set_ = false;
};

// Which schedule controls a frequency shows.
struct FrequencyControls {
  bool day = false;   // the weekday choice
  bool time = false;  // "at", hour, minute, "(Time)"
};
FrequencyControls FrequencyClick(int frequency);

class TScheduler {
 public:
  using Clock = std::function<platform::TDateTime()>;
  TScheduler(settings::TSECURITYINI& ini, Clock now = platform::Now) : ini_(ini), now_(std::move(now)) {}

  // Recomputes the alarm from the settings; the status line text, or
  // nullopt where the settings leave the status line as it is.
  std::optional<std::string> RefreshSchedule();
  // "Apply": stores the panel's choices (dayPosition 0 = Monday) and
  // recomputes; the message the user is shown.
  std::string Apply(int frequency, int dayPosition, int hour, int minute, std::optional<std::string>* status = nullptr);
  // One clock update; true when a backup is due now.
  bool ClockTick() { return alarm_.Tick(now_()); }
  // The run type the alarm starts.
  int AlarmRunType();

  const TClockAlarm& Alarm() const { return alarm_; }
  platform::TDateTime Now() const { return now_(); }

 private:
  settings::TSECURITYINI& ini_;
  Clock now_;
  TClockAlarm alarm_;
};

// The scheduler without a desktop: the clock updated every 450 ms, the
// schedule recomputed every minute, a backup for every alarm, until stop
// is set. sleep waits (and may return early when stopping); every new
// status line goes to the activity port.
struct ForegroundSchedule {
  std::function<void(int runType)> runBackup;
  std::function<void(std::chrono::milliseconds)> sleep;
};
void RunForeground(TScheduler& scheduler, const std::atomic<bool>& stop, platform::ActivityPort& activity,
                   const ForegroundSchedule& with);

// Monday 1 ... Sunday 7.
int IsoWeekday(platform::TDateTime t);

}  // namespace engine
