#pragma once
// Dates and times as the program stores and shows them.
//
// TDateTime counts days since 30 December 1899 with the time of day as the
// fraction; stored settings defaults (such as the "never backed up" moment)
// are expressed on this scale, so it is kept rather than replaced by time_t.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TDateTime {
  double value = 0.0;

  friend bool operator==(TDateTime, TDateTime) = default;
  friend auto operator<=>(TDateTime, TDateTime) = default;
};

struct CivilDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Fixed process-wide text formats; the program never follows the user's
// locale for these, so logs and stored dates read the same everywhere.
struct TextFormats {
  static constexpr std::string_view ShortDateFormat = "dd/mm/yyyy";
  static constexpr char DateSeparator = '/';
  static constexpr std::string_view ShortTimeFormat = "hh:nn:ss";
  static constexpr std::string_view LongTimeFormat = "hh:nn:ss";
  static constexpr char TimeSeparator = ':';
  static constexpr char DecimalSeparator = '.';
  static constexpr char ThousandSeparator = ' ';
};

TDateTime EncodeDateTime(const CivilDateTime& c);
CivilDateTime DecodeDateTime(TDateTime t);

// Local wall-clock time, to the millisecond.
TDateTime Now();
TDateTime FromTimeT(std::time_t t);  // as local time
std::time_t ToTimeT(TDateTime t);    // interpreted as local time
TDateTime DateOf(TDateTime t);
TDateTime TimeOf(TDateTime t);

std::string FormatDate(TDateTime t);  // "dd/mm/yyyy"
std::string FormatTime(TDateTime t);  // "hh:nn:ss"
// Date, a blank and the long time; the time part is left out at exact midnight.
std::string DateTimeStamp(TDateTime t);
inline std::string DateTimeStamp() { return DateTimeStamp(Now()); }

// Parse with the same formats; nullopt for text that does not convert.
// Dates take "d/m/yyyy" (one- or two-digit day and month, two- or four-digit
// year); times take "h:n" or "h:n:s".
std::optional<TDateTime> ParseDate(std::string_view text);
std::optional<TDateTime> ParseTime(std::string_view text);

// MS-DOS packed date and time (date in the high 16 bits), as archive headers
// store them. Local time, 2-second resolution. Moments before 1980 become
// 1 January 1980 00:00:00, after 2107 the last representable moment.
std::uint32_t DateTimeToDos(TDateTime t);
std::uint32_t TimeTToDos(std::time_t t);
// nullopt when the fields are not a valid date and time.
std::optional<TDateTime> DosToDateTime(std::uint32_t dos);
std::optional<std::time_t> DosToTimeT(std::uint32_t dos);

}  // namespace platform
