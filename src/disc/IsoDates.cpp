/*
 * Turns IsoMoment values into the seven-byte directory-record date and the seventeen-byte
 * descriptor date, both in the moment's own local zone, and reads a record date back as an
 * absolute time. A moment that is not recorded or is out of range gets the all-zero or "not
 * specified" form.
 */
#include "disc/IsoDates.h"

#include <cstdio>
#include <cstring>

namespace disc {
namespace {

bool Local(std::time_t t, std::tm& tm) { return localtime_r(&t, &tm) != nullptr; }

}  // namespace

IsoMoment NowMoment() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds become centiseconds: 123,456,789 ns gives 12.
  return {ts.tv_sec, int(ts.tv_nsec / 10'000'000), true};
}

void EncodeRecordDate(const IsoMoment& m, std::uint8_t* out) {
  std::memset(out, 0, 7);
  std::tm tm{};
  if (!m.valid || !Local(m.seconds, tm) || tm.tm_year < 0 || tm.tm_year > 255) return;
  out[0] = std::uint8_t(tm.tm_year);
  out[1] = std::uint8_t(tm.tm_mon + 1);
  out[2] = std::uint8_t(tm.tm_mday);
  out[3] = std::uint8_t(tm.tm_hour);
  out[4] = std::uint8_t(tm.tm_min);
  out[5] = std::uint8_t(tm.tm_sec);
  // Signed offset in quarter hours: a zone two hours ahead of Greenwich has tm_gmtoff 7200, stored
  // as 8.
  out[6] = std::uint8_t(std::int8_t(tm.tm_gmtoff / 900));
}

void EncodeNoDescriptorDate(std::uint8_t* out) {
  std::memset(out, '0', 16);
  out[16] = 0;
}

void EncodeDescriptorDate(const IsoMoment& m, std::uint8_t* out) {
  std::tm tm{};
  if (!m.valid || !Local(m.seconds, tm) || tm.tm_year + 1900 < 1 || tm.tm_year + 1900 > 9999) {
    EncodeNoDescriptorDate(out);
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, m.centiseconds % 100);
  std::memcpy(out, text, 16);
  out[16] = std::uint8_t(std::int8_t(tm.tm_gmtoff / 900));
}

IsoMoment DecodeRecordDate(const std::uint8_t* in) {
  const int month = in[1], day = in[2], hour = in[3], minute = in[4], second = in[5];
  const int offset = std::int8_t(in[6]);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || offset < -48 ||
      offset > 52)
    return {};
  std::tm tm{};
  tm.tm_year = in[0];
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The fields are local time, so the offset is taken off: 12:00 with offset 8 gives 10:00 UTC.
  return {timegm(&tm) - std::time_t(offset) * 900, 0, true};
}

}  // namespace disc
