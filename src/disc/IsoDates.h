#pragma once
// Dates as ISO 9660 records them: local time with the offset from
// Greenwich in effect at that moment, so every reader finds the same
// instant whatever its own zone (and whether or not summer time applies).

#include <cstdint>
#include <ctime>
#include <optional>

namespace disc {

// A moment to the centisecond; `valid` false for "not recorded".
struct IsoMoment {
  std::time_t seconds = 0;
  int centiseconds = 0;
  bool valid = false;
};

IsoMoment NowMoment();
inline IsoMoment MomentOf(std::time_t t) { return {t, 0, true}; }

// Seven bytes of a directory record: years since 1900, month, day, hour,
// minute, second, offset in 15-minute units. All zero when the moment is
// not recorded or falls outside 1900 to 2155.
void EncodeRecordDate(const IsoMoment& m, std::uint8_t* out);
// Seventeen bytes of a volume descriptor: "yyyymmddhhnnsscc" and the offset.
void EncodeDescriptorDate(const IsoMoment& m, std::uint8_t* out);
// "Not specified": sixteen "0" digits and a zero offset.
void EncodeNoDescriptorDate(std::uint8_t* out);
// The moment of a directory record's date; an invalid one is not recorded.
IsoMoment DecodeRecordDate(const std::uint8_t* in);

}  // namespace disc
