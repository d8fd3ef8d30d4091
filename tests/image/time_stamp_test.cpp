#include "image/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "image/text.h"

namespace orv {
namespace {

struct DecodeCase {
  uint32_t stamp;
  const char* text;
  uint16_t day_of_week;
};

class StampDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StampDecodeTest, GivesTheUtcDateAndTime) {
  const DecodeCase& c = GetParam();
  CalendarTime time = StampToCalendarTime(c.stamp);
  EXPECT_EQ(ToUtf8(FormatCalendarTime(time)), c.text) << ToUtf8(Hex8(c.stamp));
  EXPECT_EQ(time.day_of_week, c.day_of_week);
  EXPECT_EQ(time.milliseconds, 0);
}

const DecodeCase kDecodeCases[] = {
    {0x00000000, "1970-01-01 00:00:00", 4},  // the epoch, a Thursday
    {0x7FFFFFFF, "2038-01-19 03:14:07", 2},  // the last signed second
    {0xFFFFFFFF, "2106-02-07 06:28:15", 0},  // the last stamp
    {0x5F5E1000, "2020-09-13 12:26:40", 0},
    {0x38BBB4C0, "2000-02-29 12:00:00", 2},  // a leap day in a century divisible by 400
    {0x0000003B, "1970-01-01 00:00:59", 4},
    {0x0001517F, "1970-01-01 23:59:59", 4},  // one second before the next day
};
INSTANTIATE_TEST_SUITE_P(Stamps, StampDecodeTest, ::testing::ValuesIn(kDecodeCases));

CalendarTime Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0,
                  uint16_t minute = 0, uint16_t second = 0, uint16_t milliseconds = 0) {
  CalendarTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.milliseconds = milliseconds;
  return time;
}

TEST(CalendarTimeToStampTest, EncodesAroundTheRangeOfThirtyTwoBits) {
  struct Case {
    CalendarTime time;
    uint32_t stamp;
  };
  const Case cases[] = {
      {Date(1969, 12, 31), 0xFFFEAE80},              // before 1970: two's complement
      {Date(1601, 1, 1), 0x49EF6F00},                // the first date the calendar holds
      {Date(2106, 2, 7, 6, 28, 16), 0x00000000},     // one past the last stamp wraps
      {Date(1900, 3, 1), 0x7CA34A00},                // 1900 is no leap year
      {Date(1970, 1, 1, 0, 0, 1, 999), 0x00000001},  // milliseconds are dropped
      // Truncation toward zero, not down: half a second before the epoch is 0.
      {Date(1969, 12, 31, 23, 59, 59, 500), 0x00000000},
      {Date(1969, 12, 31, 23, 59, 58, 500), 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::optional<uint32_t> stamp = CalendarTimeToStamp(c.time);
    ASSERT_TRUE(stamp.has_value()) << ToUtf8(FormatCalendarTime(c.time));
    EXPECT_EQ(*stamp, c.stamp) << ToUtf8(FormatCalendarTime(c.time));
  }
}

TEST(CalendarTimeToStampTest, RejectsDatesTheCalendarDoesNotHold) {
  const CalendarTime bad[] = {
      Date(1600, 12, 31),         Date(30828, 9, 14, 2, 48, 6),
      Date(2021, 0, 1),           Date(2021, 13, 1),
      Date(2021, 1, 0),           Date(2021, 4, 31),
      Date(2021, 2, 29),          Date(1900, 2, 29),
      Date(2021, 1, 1, 24),       Date(2021, 1, 1, 0, 60),
      Date(2021, 1, 1, 0, 0, 60), Date(2021, 1, 1, 0, 0, 0, 1000),
  };
  for (const CalendarTime& time : bad) {
    EXPECT_FALSE(CalendarTimeToStamp(time).has_value()) << ToUtf8(FormatCalendarTime(time));
  }
  EXPECT_TRUE(CalendarTimeToStamp(Date(2000, 2, 29)).has_value());
  EXPECT_TRUE(CalendarTimeToStamp(Date(30828, 9, 14, 2, 48, 5, 477)).has_value());
  EXPECT_FALSE(CalendarTimeToStamp(Date(30828, 9, 14, 2, 48, 5, 478)).has_value());
}

TEST(CalendarTimeToStampTest, IgnoresTheDayOfWeek) {
  CalendarTime time = Date(2020, 9, 13, 12, 26, 40);
  time.day_of_week = 6;
  EXPECT_EQ(CalendarTimeToStamp(time), 0x5F5E1000u);
}

TEST(CalendarTimeToStampTest, UndoesEveryDecodeOnASweep) {
  // A stride prime to the day length visits every time of day and every month.
  for (uint64_t stamp = 0; stamp <= 0xFFFFFFFFu; stamp += 9999991) {
    CalendarTime time = StampToCalendarTime(static_cast<uint32_t>(stamp));
    EXPECT_EQ(CalendarTimeToStamp(time), static_cast<uint32_t>(stamp))
        << ToUtf8(FormatCalendarTime(time));
  }
}

}  // namespace
}  // namespace orv
