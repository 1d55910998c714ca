#pragma once
// Backups the schedule missed while the computer was off or the program was
// not running: at start-up, when the last backup ended before the last
// scheduled time that has passed, one run makes up for all of them.

#include <optional>

#include "platform/DateTime.h"

namespace settings {
class TSECURITYINI;
}

namespace engine {

// The latest moment at or before now that the schedule names (hourly on
// the hour, daily at the time, weekly on the day at the time); nullopt for
// manual backups or a schedule the settings do not name.
std::optional<platform::TDateTime> LastScheduledTime(settings::TSECURITYINI& ini, platform::TDateTime now);

// Whether to start one catch-up run now: "CatchUpMissed" is on, a backup
// has ended before (a program that never made one has missed nothing it
// knows of), and the last one ended before the last scheduled time.
bool CatchUpDue(settings::TSECURITYINI& ini, platform::TDateTime now);

inline constexpr const char* CatchUpQuestion =
    "A scheduled backup was missed while Tallowick Backup! was not running. Write a backup now?";

}  // namespace engine
