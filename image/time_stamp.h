// A header time stamp (seconds since 1970-01-01 00:00:00 UTC, 32 bits) and the UTC
// calendar date and time it stands for, computed without the platform so that the
// dump tool gives the same dates as the program's time stamp converter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// The fields of a calendar date and time, in the order the platform keeps them.
struct CalendarTime {
  uint16_t year = 0;
  uint16_t month = 0;        // 1..12
  uint16_t day_of_week = 0;  // 0 = Sunday
  uint16_t day = 0;          // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Every stamp has a date, 1970-01-01 00:00:00 up to 2106-02-07 06:28:15, with
// milliseconds 0.
CalendarTime StampToCalendarTime(uint32_t stamp);
// The same for any count of seconds from 1970-01-01 00:00:00 UTC, before it too, within
// the years 0001 to 9999 that certificates use.
CalendarTime SecondsToCalendarTime(int64_t seconds);

// The seconds from the epoch, truncated toward zero and kept to their low 32 bits,
// so dates before 1970 give the two's complement of a negative count and dates
// after 2106 wrap around. Nothing for a date the calendar does not hold (a month,
// day, hour, minute, second or millisecond out of range) or that lies outside the
// platform's file time, 1601-01-01 up to 30828-09-14 02:48:05.477; the day of the
// week is not looked at.
std::optional<uint32_t> CalendarTimeToStamp(const CalendarTime& time);

// "YYYY-MM-DD HH:MM:SS".
std::u16string FormatCalendarTime(const CalendarTime& time);

}  // namespace orv
