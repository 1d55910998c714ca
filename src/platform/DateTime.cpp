/*
 * Converts between the program's day-count TDateTime scale, civil date fields, local time_t,
 * fixed-format text and packed MS-DOS stamps. Every conversion goes through whole milliseconds
 * from ToMSecs, so a value is split into days and time of day the same way wherever it is read.
 * Local time always comes from the C library (localtime_r, mktime), never from a hand-made offset,
 * except for the per-hour offset cache in DosToTimeT, which falls back to mktime near a change of
 * offset.
 */
#include "platform/DateTime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono;

constexpr std::int64_t MSecsPerDay = 86'400'000;
const sys_days DayZero = sys_days{year{1899} / December / 30};

bool ValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && year_month_day{year{y}, month{unsigned(m)}, day{unsigned(d)}}.ok();
}

// Rounding to the nearest millisecond absorbs the error of the double fraction, so a value meant
// as 12:00 does not decode to 11:59:59.999.
std::int64_t ToMSecs(TDateTime t) { return static_cast<std::int64_t>(std::llround(t.value * double(MSecsPerDay))); }

std::optional<int> ParseUInt(std::string_view s) {
  // At most four digits keeps every field, the year included, well inside int.
  if (s.empty() || s.size() > 4) return std::nullopt;
  // from_chars takes a minus sign; a field is digits only.
  for (char ch : s)
    if (ch < '0' || ch > '9') return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept: "1//2" gives three parts, and the empty one is then refused by ParseUInt,
// so doubled or trailing separators fail the parse.
std::vector<std::string_view> SplitOn(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto pos = s.find(sep);
    parts.push_back(s.substr(0, pos));
    if (pos == std::string_view::npos) return parts;
    s.remove_prefix(pos + 1);
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

CivilDateTime FromTm(const std::tm& tm, int ms) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

std::tm ToTm(const CivilDateTime& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // -1 lets mktime decide whether summer time applies to this local moment.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

TDateTime EncodeDateTime(const CivilDateTime& c) {
  auto days = (sys_days{year{c.year} / month{unsigned(c.month)} / day{unsigned(c.day)}} - DayZero).count();
  std::int64_t ms = ((std::int64_t(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond;
  return {double(days) + double(ms) / double(MSecsPerDay)};
}

CivilDateTime DecodeDateTime(TDateTime t) {
  std::int64_t total = ToMSecs(t);
  std::int64_t days = total / MSecsPerDay;
  std::int64_t ms = total % MSecsPerDay;
  // Division truncates toward zero, so a moment before day zero gets a negative remainder; moving
  // one day back makes the time of day positive. For -0.25: total -21,600,000 ms gives day 0 and
  // -21,600,000, which becomes day -1 at 64,800,000 ms, that is 18:00.
  if (ms < 0) {
    ms += MSecsPerDay;
    --days;
  }
  year_month_day ymd{DayZero + std::chrono::days{days}};
  CivilDateTime c;
  c.year = int(ymd.year());
  c.month = int(unsigned(ymd.month()));
  c.day = int(unsigned(ymd.day()));
  c.hour = int(ms / 3'600'000);
  c.minute = int(ms / 60'000 % 60);
  c.second = int(ms / 1000 % 60);
  c.millisecond = int(ms % 1000);
  return c;
}

TDateTime Now() {
  std::timespec ts{};
  // The clock is read in UTC and turned into local fields, with the milliseconds taken from the
  // nanoseconds.
  std::timespec_get(&ts, TIME_UTC);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return EncodeDateTime(FromTm(tm, int(ts.tv_nsec / 1'000'000)));
}

TDateTime FromTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return EncodeDateTime(FromTm(tm, 0));
}

std::time_t ToTimeT(TDateTime t) {
  std::tm tm = ToTm(DecodeDateTime(t));
  return std::mktime(&tm);
}

// Split as DecodeDateTime does: the day rounds down, so before day zero the
// time of day is still a positive fraction.
TDateTime DateOf(TDateTime t) {
  std::int64_t total = ToMSecs(t);
  std::int64_t days = total / MSecsPerDay - (total % MSecsPerDay < 0 ? 1 : 0);
  return {double(days)};
}

TDateTime TimeOf(TDateTime t) {
  std::int64_t ms = ToMSecs(t) % MSecsPerDay;
  if (ms < 0) ms += MSecsPerDay;
  return {double(ms) / double(MSecsPerDay)};
}

std::string FormatDate(TDateTime t) {
  auto c = DecodeDateTime(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
  return buf;
}

std::string FormatTime(TDateTime t) {
  auto c = DecodeDateTime(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
  return buf;
}

std::string DateTimeStamp(TDateTime t) {
  // Only an exact multiple of a whole day in milliseconds counts as midnight; a value one
  // millisecond after midnight still shows its time.
  if (ToMSecs(t) % MSecsPerDay == 0) return FormatDate(t);
  return FormatDate(t) + ' ' + FormatTime(t);
}

std::optional<TDateTime> ParseDate(std::string_view text) {
  auto parts = SplitOn(Trim(text), TextFormats::DateSeparator);
  if (parts.size() != 3) return std::nullopt;
  auto d = ParseUInt(parts[0]), m = ParseUInt(parts[1]), y = ParseUInt(parts[2]);
  // Day and month are limited to two digits here; the year may have up to four.
  if (!d || !m || !y || parts[0].size() > 2 || parts[1].size() > 2) return std::nullopt;
  int yr = *y;
  if (parts[2].size() <= 2) {
    // Two-digit years land within fifty years of today.
    int now = DecodeDateTime(Now()).year;
    // The two digits take the current century, then move by a hundred years to land within fifty
    // years of now. With now in year 2030, 85 gives 2085, above 2080, so 1985; 10 gives 2010 and
    // stays.
    yr += now / 100 * 100;
    if (yr > now + 50)
      yr -= 100;
    else if (yr <= now - 50)
      yr += 100;
  }
  if (!ValidDate(yr, *m, *d)) return std::nullopt;
  return EncodeDateTime({yr, *m, *d, 0, 0, 0, 0});
}

std::optional<TDateTime> ParseTime(std::string_view text) {
  auto parts = SplitOn(Trim(text), TextFormats::TimeSeparator);
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  int f[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > 2) return std::nullopt;
    auto v = ParseUInt(parts[i]);
    if (!v) return std::nullopt;
    f[i] = *v;
  }
  if (f[0] > 23 || f[1] > 59 || f[2] > 59) return std::nullopt;
  // Only a time of day, as a fraction of one day; a missing seconds field stays 0.
  return TDateTime{double((f[0] * 60 + f[1]) * 60 + f[2]) * 1000 / double(MSecsPerDay)};
}

std::uint32_t DateTimeToDos(TDateTime t) {
  auto c = DecodeDateTime(t);
  // Month 1 and day 1 in a year field of 0, that is the first moment of 1980.
  if (c.year < 1980) return (1u << 21) | (1u << 16);
  // 58 seconds, because the seconds field holds halves of the seconds.
  if (c.year > 2107) c = {2107, 12, 31, 23, 59, 58, 0};
  std::uint32_t date = (std::uint32_t(c.year - 1980) << 9) | (std::uint32_t(c.month) << 5) | std::uint32_t(c.day);
  std::uint32_t time = (std::uint32_t(c.hour) << 11) | (std::uint32_t(c.minute) << 5) | std::uint32_t(c.second / 2);
  return (date << 16) | time;
}

std::uint32_t TimeTToDos(std::time_t t) { return DateTimeToDos(FromTimeT(t)); }

std::optional<TDateTime> DosToDateTime(std::uint32_t dos) {
  std::uint32_t date = dos >> 16, time = dos & 0xFFFF;
  CivilDateTime c{int(1980 + (date >> 9)),
                  int((date >> 5) & 15),
                  int(date & 31),
                  int(time >> 11),
                  int((time >> 5) & 63),
                  int((time & 31) * 2),
                  0};
  // A month or day field of 0, a month above 12 or an hour above 23 is refused here rather than
  // encoded.
  if (!ValidDate(c.year, c.month, c.day) || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
  return EncodeDateTime(c);
}

namespace {

// The zone's offset for the local hour that starts at naive (seconds as if
// the local time were UTC), or nullopt near a change of offset.
std::optional<std::int64_t> PlainHourOffset(std::int64_t naive) {
  std::optional<std::int64_t> offset;
  // The offset is taken as valid only if all four probes, from an hour before the hour's start to
  // two hours after it, give the same difference; near a change of offset they disagree and the
  // caller asks mktime itself.
  for (std::int64_t probe : {naive - 3600, naive, naive + 3598, naive + 7200}) {
    std::time_t t = std::time_t(probe);
    std::tm tm{};
    gmtime_r(&t, &tm);
    tm.tm_isdst = -1;
    const std::int64_t o = std::int64_t(std::mktime(&tm)) - probe;
    if (offset && *offset != o) return std::nullopt;
    offset = o;
  }
  return offset;
}

}  // namespace

// Every extracted file gets its time through here, and mktime checks the
// zone's file on each call; so the offset of each local hour away from a
// change of offset is kept for a few seconds (a new zone is seen soon).
std::optional<std::time_t> DosToTimeT(std::uint32_t dos) {
  auto t = DosToDateTime(dos);
  if (!t) return std::nullopt;
  constexpr std::int64_t UnixEpochDays = 25569;
  const std::int64_t naive = ToMSecs(*t) / 1000 - UnixEpochDays * 86400;
  // Every moment in the same local hour shares one cache entry.
  const std::int64_t hourStart = naive - naive % 3600;

  struct Cache {
    std::chrono::steady_clock::time_point filled;
    std::string zone;  // TZ as it was: a new one is seen at once
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> offsets;
  };
  // thread_local, so each thread has its own cache and needs no lock.
  thread_local Cache cache;
  const auto now = std::chrono::steady_clock::now();
  const char* zone = std::getenv("TZ");
  // Emptied after five seconds, above 8192 hours kept, or when TZ changed, so a new zone or zone
  // file is picked up soon.
  if (now - cache.filled > std::chrono::seconds(5) || cache.offsets.size() > 8192 || cache.zone != (zone ? zone : "")) {
    cache.offsets.clear();
    cache.filled = now;
    cache.zone = zone ? zone : "";
  }
  auto [it, added] = cache.offsets.try_emplace(hourStart);
  // An hour near a change of offset is stored as nullopt too, so it is probed once and then always
  // goes to ToTimeT.
  if (added) it->second = PlainHourOffset(hourStart);
  if (it->second) return std::time_t(naive + *it->second);
  return ToTimeT(*t);
}

}  // namespace platform
