#include "time_stamp.h"

#include <cstdio>

#include "image/pe_format.h"

namespace orv {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerSecond = 10000000;  // file time counts 100-nanosecond ticks
constexpr int64_t kTicksPerMillisecond = 10000;

bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar, which
// counts in whole 400-year eras of 146097 days starting on 1 March.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The inverse of DaysFromCivil for days from 0000-03-01 on.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

CalendarTime StampToCalendarTime(uint32_t stamp) {
  return SecondsToCalendarTime(stamp);
}

CalendarTime SecondsToCalendarTime(int64_t seconds) {
  // Whole days toward the past, so that a time before 1970 keeps its time of day.
  const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  const int64_t in_day = seconds - days * kSecondsPerDay;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, year, month, day);
  CalendarTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.day_of_week = static_cast<uint16_t>(((days + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
  time.hour = static_cast<uint16_t>(in_day / 3600);
  time.minute = static_cast<uint16_t>(in_day / 60 % 60);
  time.second = static_cast<uint16_t>(in_day % 60);
  return time;
}

std::optional<uint32_t> CalendarTimeToStamp(const CalendarTime& time) {
  if (time.year < 1601 || time.year > 30828 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
      time.second > 59 || time.milliseconds > 999) {
    return std::nullopt;
  }
  const int64_t seconds = DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay +
                          time.hour * 3600 + time.minute * 60 + time.second;
  // Ticks from the epoch, so that the milliseconds truncate toward zero as a whole.
  const int64_t ticks = seconds * kTicksPerSecond + time.milliseconds * kTicksPerMillisecond;
  // A file time is a signed 64-bit count of ticks since 1601, which ends in 30828.
  if (ticks > INT64_MAX - kFileTimeUnixEpoch) return std::nullopt;
  return static_cast<uint32_t>(static_cast<uint64_t>(ticks / kTicksPerSecond));
}

std::u16string FormatCalendarTime(const CalendarTime& time) {
  char text[48];  // room for any six 16-bit fields
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.year},
                unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                unsigned{time.minute}, unsigned{time.second});
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace orv
