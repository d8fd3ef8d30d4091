// The time stamp converter: decoding typed stamps into the time field and the date
// picker, encoding the picked date, the format error, the clipboard copy, and the
// portable conversions that it and the dump tool use checked against the platform's.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "image/time_stamp.h"
#include "res/resource.h"
#include "tests/support/loader_images.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"

namespace wintest {
namespace {

// Goes through the button's own BM_CLICK handling, and SendMessageW returns once the dialog has
// handled the resulting notification, so a check may follow on the next line.
void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool Enabled(HWND dialog, int id) {
  return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// The picker's reply code is ignored. If it hands over no date, the zeroed structure comes back
// and PickerDay prints 0000-00-00, which matches no expected day.
SYSTEMTIME PickerDate(HWND converter) {
  SYSTEMTIME date{};
  SendDlgItemMessageW(converter, IDC_STAMP_DATE_PICKER, DTM_GETSYSTEMTIME, 0,
                      reinterpret_cast<LPARAM>(&date));
  return date;
}

// Sets the day alone; the time parts go in as zero, because the converter shows the time of day in
// a separate field.
void PickDate(HWND converter, WORD year, WORD month, WORD day) {
  SYSTEMTIME date{};
  date.wYear = year;
  date.wMonth = month;
  date.wDay = day;
  SendDlgItemMessageW(converter, IDC_STAMP_DATE_PICKER, DTM_SETSYSTEMTIME, GDT_VALID,
                      reinterpret_cast<LPARAM>(&date));
}

// "YYYY-MM-DD" of the picker, so that a wrong date reads as a date in the output.
std::wstring PickerDay(HWND converter) {
  const SYSTEMTIME date = PickerDate(converter);
  wchar_t text[32];
  swprintf(text, 32, L"%04u-%02u-%02u", date.wYear, date.wMonth, date.wDay);
  return text;
}

// Replaces the clipboard's content with `text`. ASSERT_TRUE needs a void function and leaves only
// this helper, so a caller runs on after a failed open.
void PutOnClipboard(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Counts the terminator too, which CF_UNICODETEXT needs to mark the end: "left over" takes (9 +
  // 1) * 2 = 20 bytes.
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(block), text, bytes);
  GlobalUnlock(block);
  // The clipboard takes ownership of the block when this succeeds, so it is not freed here. It has
  // to be movable memory and unlocked by now.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

// One decoding case: the text typed, the stamp it must leave in CurrentTimeStamp, and the UTC time
// and day that must be shown for it.
struct Decode {
  const wchar_t* typed;
  uint32_t stamp;
  const wchar_t* time;
  const wchar_t* day;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Decode. Without it a failing case would be printed as raw bytes.
void PrintTo(const Decode& c, std::ostream* out) {
  *out << "'" << Narrow(c.typed) << "'";
}

class TimeStampDecodeTest : public WindowTest, public ::testing::WithParamInterface<Decode> {};

TEST_P(TimeStampDecodeTest, ShowsTheUtcTimeAndDateAndKeepsTheStamp) {
  const Decode& c = GetParam();
  // A value that no case expects, so that the cases ending in 0 also prove that decoding wrote the
  // stamp.
  CurrentTimeStamp = 0x12345678;
  RunChild(IDC_MAIN_TIME_STAMP, [&](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, c.typed);
    Click(converter, IDC_STAMP_DECODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_TIME_FIELD), c.time);
    EXPECT_EQ(PickerDay(converter), c.day);
    EXPECT_EQ(CurrentTimeStamp, c.stamp);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), c.typed) << "decoding leaves the text";
    EXPECT_EQ(IsDlgButtonChecked(converter, IDC_STAMP_DECODE_RADIO), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(converter, IDC_STAMP_ENCODE_RADIO), BST_UNCHECKED);
    // Decoding swaps which controls are usable: the typed side and its copy button are locked,
    // while the date and time open up as the source for a later encode.
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_FIELD));
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_COPY_AND_CLOSE));
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_DATE_PICKER));
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_TIME_FIELD));
  });
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ItemText(main_, IDC_FIELD_TIME_DATE_STAMP), L"") << "the main window is not told";
}

// A stamp counts seconds from 1970 and is unsigned. 7FFFFFFF is 2147483647 seconds, or 24855 days
// and 11647 seconds, hence 03:14:07. FFFFFFFF must reach 2106; read as signed it would be the last
// second of 1969. Empty text counts as 0 and is no format error.
const Decode kDecodes[] = {
    {L"00000000", 0x00000000, L"00:00:00", L"1970-01-01"},
    {L"7FFFFFFF", 0x7FFFFFFF, L"03:14:07", L"2038-01-19"},
    {L"FFFFFFFF", 0xFFFFFFFF, L"06:28:15", L"2106-02-07"},
    {L"5F5E1000", 0x5F5E1000, L"12:26:40", L"2020-09-13"},
    {L"123456789", 0x23456789, L"23:17:29", L"1988-10-01"},  // the last eight digits
    {L"", 0x00000000, L"00:00:00", L"1970-01-01"},
};
INSTANTIATE_TEST_SUITE_P(Stamps, TimeStampDecodeTest, ::testing::ValuesIn(kDecodes));

class TimeStampFormatErrorTest : public WindowTest,
                                 public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(TimeStampFormatErrorTest, WarnsAndEmptiesTheStampField) {
  // Gives the converter a known time and day to show at opening, so the checks after the failed
  // decode can tell that neither was touched.
  CurrentTimeStamp = 0x5F5E1000;
  HWND window = nullptr;
  RunChild(IDC_MAIN_TIME_STAMP, [&](HWND converter) {
    // Kept for the owner check after RunChild. By then the handle is only compared, never used as
    // a window.
    window = converter;
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, GetParam());
    Click(converter, IDC_STAMP_DECODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"");
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_FIELD)) << "stays as after a decode";
    EXPECT_EQ(ItemText(converter, IDC_STAMP_TIME_FIELD), L"12:26:40");
    EXPECT_EQ(PickerDay(converter), L"2020-09-13");
  });
  // Must stop the test on a wrong count, since the lines below index the first record.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"数据格式错误！");
  EXPECT_EQ(MessageBoxes()[0].caption, L"警告");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kError);
  EXPECT_EQ(MessageBoxes()[0].owner, window);
  EXPECT_EQ(CurrentTimeStamp, 0x5F5E1000u);
}

// Each text breaks the format in one way: lower-case digits, a 0x prefix, a space inside, a space
// in front, a trailing letter. Upper-case hexadecimal digits alone pass, as the decoding cases
// show.
INSTANTIATE_TEST_SUITE_P(Texts, TimeStampFormatErrorTest,
                         ::testing::Values(L"5f5e1000", L"0x5F5E1000", L"5F5E 1000", L" 1",
                                           L"5F5E1000h"));

using TimeStampConverterTest = WindowTest;

TEST_F(TimeStampConverterTest, StartsEmptyBeforeAnyImageAndCopiesEmptyText) {
  // Leaves text behind so that the final check can tell copying an empty string from not touching
  // the clipboard at all.
  PutOnClipboard(L"left over");
  RunChild(IDC_MAIN_TIME_STAMP, [this](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"");
    EXPECT_EQ(ItemText(converter, IDC_STAMP_TIME_FIELD), L"00:00:00");
    EXPECT_EQ(PickerDay(converter), L"1970-01-01");
    // The converter opens on the encode side although nothing has been encoded. The time field is
    // enabled here, unlike after a click on the encode button, which disables it.
    EXPECT_EQ(IsDlgButtonChecked(converter, IDC_STAMP_ENCODE_RADIO), BST_CHECKED);
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_FIELD));
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_COPY_AND_CLOSE));
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_TIME_FIELD));
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_DATE_PICKER));
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(converter, IDC_STAMP_TIME_FIELD), GWL_STYLE) &
                ES_READONLY);
    Command(converter, IDC_STAMP_COPY_AND_CLOSE);
    // The converter is modal: its owner stays disabled while it is open, so an enabled main window
    // shows that the command ended it.
    EXPECT_TRUE(IsWindowEnabled(main_)) << "the window did not close";
  });
  EXPECT_EQ(ClipboardText(), L"");
}

// Typing 1 decodes to 00:00:01 on 1970-01-01. Encoding reads that time and date back and writes
// the value padded with zeros, so the text differs from what was typed though the stamp is the
// same.
TEST_F(TimeStampConverterTest, EncodesAShortStampInEightDigits) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"1");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"00000001");
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_FIELD));
    EXPECT_TRUE(Enabled(converter, IDC_STAMP_COPY_AND_CLOSE));
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_DATE_PICKER));
    EXPECT_FALSE(Enabled(converter, IDC_STAMP_TIME_FIELD));
  });
  EXPECT_EQ(CurrentTimeStamp, 1u) << "encoding leaves the stamp of the last decode";
}

TEST_F(TimeStampConverterTest, EncodingTheSameStampLeavesTheFieldUntouched) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    HWND field = GetDlgItem(converter, IDC_STAMP_FIELD);
    // All eight digits are typed, so the encoded text equals the field's text exactly; a shorter
    // one such as 1 would have to be rewritten as 00000001.
    SetWindowTextW(field, L"5F5E1000");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    // Setting a text clears the edit's modified flag, so a rewrite would show.
    SendMessageW(field, EM_SETMODIFY, TRUE, 0);
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(WindowText(field), L"5F5E1000");
    EXPECT_TRUE(SendMessageW(field, EM_GETMODIFY, 0, 0)) << "the field was rewritten";
  });
}

// The time field still holds 00:00:00 from decoding 0, so the picked day lies 86400 seconds before
// the epoch. 86400 is 0x15180, and the low 32 bits of its negative are FFFEAE80.
TEST_F(TimeStampConverterTest, EncodesAPickedDateBefore1970) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"00000000");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    PickDate(converter, 1969, 12, 31);
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"FFFEAE80");
  });
}

// An hour of 99 cannot be turned into a file time, so the encode has no value to write and the
// earlier text must survive.
TEST_F(TimeStampConverterTest, TimeWithoutAFileTimeLeavesTheStampField) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"5F5E1000");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    // The field is read-only to the user; only a program can put a bad time there.
    SetDlgItemTextW(converter, IDC_STAMP_TIME_FIELD, L"99:99:99");
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"5F5E1000");
  });
}

TEST_F(TimeStampConverterTest, TimeNotStartingWithADigitIsNotEncoded) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"5F5E1000");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    // With this day an encode that skipped the leading space would write 3A4FC880, so the
    // unchanged field proves that the time was refused.
    PickDate(converter, 2001, 1, 1);
    SetDlgItemTextW(converter, IDC_STAMP_TIME_FIELD, L" 0:00:00");
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"5F5E1000");
  });
}

// The copy takes the text the converter picked up from the main window when it opened. What is
// typed, decoded or encoded afterwards changes the stamp field but not what the button copies.
TEST_F(TimeStampConverterTest, CopiesTheTextCapturedAtOpeningAndCloses) {
  OpenImage(SummaryImage());
  ASSERT_EQ(ItemText(main_, IDC_FIELD_TIME_DATE_STAMP), L"5F3E2A10");
  RunChild(IDC_MAIN_TIME_STAMP, [this](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"5F3E2A10");
    // 0x5F3E2A10 is 1597909520 seconds: 18494 whole days, which end at 2020-08-20, and 27920
    // seconds, which are 07:45:20.
    EXPECT_EQ(ItemText(converter, IDC_STAMP_TIME_FIELD), L"07:45:20");
    EXPECT_EQ(PickerDay(converter), L"2020-08-20");
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"1");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    ASSERT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"00000001");
    Command(converter, IDC_STAMP_COPY_AND_CLOSE);
    EXPECT_TRUE(IsWindowEnabled(main_)) << "the window did not close";
  });
  EXPECT_EQ(ClipboardText(), L"5F3E2A10");
}

TEST_F(TimeStampConverterTest, CapturesAtMostFifteenUnitsOfTheMainField) {
  // Twenty characters, each different, so the result shows both the length of the cut and that the
  // front part is kept. The text is taken as it stands, without being checked as a stamp.
  SetDlgItemTextW(main_, IDC_FIELD_TIME_DATE_STAMP, L"0123456789ABCDEFGHIJ");
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"0123456789ABCDE");
    Command(converter, IDC_STAMP_COPY_AND_CLOSE);
  });
  EXPECT_EQ(ClipboardText(), L"0123456789ABCDE");
}

// The decoded stamp lives in CurrentTimeStamp and outlasts the window, while the stamp field is
// filled from the main window's field. With no image open the two disagree: an empty text beside
// the time of 7FFFFFFF.
TEST_F(TimeStampConverterTest, ReopenedShowsTheStampDecodedLast) {
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"7FFFFFFF");
    Click(converter, IDC_STAMP_DECODE_RADIO);
  });
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"");
    EXPECT_EQ(ItemText(converter, IDC_STAMP_TIME_FIELD), L"03:14:07");
    EXPECT_EQ(PickerDay(converter), L"2038-01-19");
  });
}

// A REPRO image's stamp is a hash: the converter says so while it shows that stamp, and
// another value, typed or encoded, is a plain conversion again, here and at the next
// opening; an image without REPRO has no note.
TEST_F(TimeStampConverterTest, SaysTheImagesStampIsAHashUntilAnotherValueIsConverted) {
  const std::wstring kHash = L"REPRO 哈希，不是时间";
  OpenImage(orv::test::LoaderImage(false).Bytes());
  ASSERT_EQ(ItemText(main_, IDC_FIELD_TIME_DATE_STAMP), L"00000000");
  RunChild(IDC_MAIN_TIME_STAMP, [&](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), kHash);
    // Decoding the image's own value again must not count as a conversion of another value, and
    // neither must encoding it back.
    Click(converter, IDC_STAMP_DECODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), kHash) << "the same stamp decoded";
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), kHash) << "the same stamp encoded";
    // The encode above disabled the date picker, so a decode comes first, as it would for a user
    // who wants to pick a day.
    Click(converter, IDC_STAMP_DECODE_RADIO);
    PickDate(converter, 2001, 1, 1);
    Click(converter, IDC_STAMP_ENCODE_RADIO);
    // The time is still 00:00:00 from the image's zero stamp, so this is 2001-01-01 at midnight:
    // 978307200 seconds.
    EXPECT_EQ(ItemText(converter, IDC_STAMP_FIELD), L"3A4FC880");
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), L"") << "a picked date";
  });
  RunChild(IDC_MAIN_TIME_STAMP, [&](HWND converter) {
    // The picked date changed the text of that window alone. CurrentTimeStamp still holds the
    // image's value, so the note is back at this opening.
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), kHash) << "encoding leaves the stamp";
    SetDlgItemTextW(converter, IDC_STAMP_FIELD, L"5F3E2A10");
    Click(converter, IDC_STAMP_DECODE_RADIO);
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), L"") << "a typed stamp";
  });
  // Decoding another stamp clears the flag itself and not just the visible note, which is why the
  // next opening has no note either.
  EXPECT_FALSE(CurrentTimeStampIsHash);
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), L"") << "the typed stamp reopened";
  });

  OpenImage(orv::test::LoaderImage(true).Bytes());
  // The image opened last decides; a mark from the one before it must not reach this opening.
  OpenImage(SummaryImage());
  RunChild(IDC_MAIN_TIME_STAMP, [](HWND converter) {
    EXPECT_EQ(ItemText(converter, IDC_STAMP_NOTE), L"") << "an image without REPRO";
  });
}

// The file time of 1970-01-01 00:00:00, in 100-nanosecond ticks since 1601.
constexpr uint64_t kEpoch = 116444736000000000ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

// The platform's clock routines, which the portable conversions must match: seconds
// since the epoch as a date and time.
SYSTEMTIME PlatformDate(uint32_t stamp) {
  // Widened before the multiplication, which would overflow 32 bits from stamp 430 on. The largest
  // stamp gives about 1.6e17 ticks, well within 64 bits.
  const uint64_t ticks = uint64_t{stamp} * kTicksPerSecond + kEpoch;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks);
  file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME time = {};
  // The result is not checked: on failure the zeroed time comes back, and its year 0 fails the
  // first comparison in the sweep.
  FileTimeToSystemTime(&file_time, &time);
  return time;
}

// The low 32 bits of the whole seconds (truncated toward zero) from the epoch to `time`;
// nothing when the platform has no file time for it.
std::optional<uint32_t> PlatformStamp(const SYSTEMTIME& time) {
  FILETIME file_time;
  if (!SystemTimeToFileTime(&time, &file_time)) return std::nullopt;
  const uint64_t ticks = (uint64_t{file_time.dwHighDateTime} << 32) | file_time.dwLowDateTime;
  // Signed, so that a date before 1970 truncates toward zero.
  const int64_t seconds = static_cast<int64_t>(ticks - kEpoch) / int64_t{kTicksPerSecond};
  // Keeps the low 32 bits, so one second before the epoch becomes FFFFFFFF. Half a second before
  // it has already been truncated to 0, where rounding down would have given FFFFFFFF as well.
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

// The window and the dump tool convert with the portable code; its dates must be the
// platform's.
TEST(TimeStampConversionTest, PlatformAndPortableAgreeOnASweepOfStamps) {
  // The counter is 64 bits wide because a 32-bit one would wrap before passing the limit and never
  // end. The step of 999983 seconds is 11 days 13:46:23, so hour, minute and second all shift from
  // one sample to the next; 4296 stamps are tried.
  for (uint64_t stamp = 0; stamp <= 0xFFFFFFFFu; stamp += 999983) {
    const uint32_t s = static_cast<uint32_t>(stamp);
    const SYSTEMTIME platform = PlatformDate(s);
    const orv::CalendarTime portable = orv::StampToCalendarTime(s);
    ASSERT_EQ(platform.wYear, portable.year) << s;
    ASSERT_EQ(platform.wMonth, portable.month) << s;
    ASSERT_EQ(platform.wDayOfWeek, portable.day_of_week) << s;
    ASSERT_EQ(platform.wDay, portable.day) << s;
    ASSERT_EQ(platform.wHour, portable.hour) << s;
    ASSERT_EQ(platform.wMinute, portable.minute) << s;
    ASSERT_EQ(platform.wSecond, portable.second) << s;
    ASSERT_EQ(platform.wMilliseconds, portable.milliseconds) << s;
    // Closes the circle: the platform's date must turn back into the stamp it came from, which
    // also tests PlatformStamp before the next test leans on it.
    ASSERT_EQ(PlatformStamp(platform), std::optional<uint32_t>(s)) << s;
  }
}

TEST(TimeStampConversionTest, PlatformAndPortableAgreeOnDatesOutsideTheStampRange) {
  int compared = 0;
  // Wine also takes dates past the end of the file time in 30828, so the comparison
  // stops at 30827.
  for (WORD year : {1600, 1601, 1700, 1900, 1969, 2000, 2106, 2107, 9999, 30827}) {
    // The lists mix valid values with ones just outside: month 0 and 13, day 0 and 32, hour 24,
    // 1000 milliseconds. For those both sides must give no stamp, as they must for 1600, before
    // file time begins.
    for (WORD month : {0, 1, 2, 4, 12, 13}) {
      for (WORD day : {0, 1, 28, 29, 30, 31, 32}) {
        for (WORD hour : {0, 23, 24}) {
          for (WORD milliseconds : {0, 500, 999, 1000}) {
            // Wine takes 29 February of any year; the platform's documented rule, which
            // the portable conversion follows, takes it in leap years only.
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            if (month == 2 && day == 29 && !leap) continue;
            SYSTEMTIME platform{};
            platform.wYear = year;
            platform.wMonth = month;
            platform.wDay = day;
            platform.wHour = hour;
            // With 59 minutes and 59 seconds, 1969-12-31 23:59:59 falls one second before the
            // epoch at 0 milliseconds and gives FFFFFFFF, but at 500 it truncates to 0.
            platform.wMinute = 59;
            platform.wSecond = 59;
            platform.wMilliseconds = milliseconds;
            orv::CalendarTime portable;
            portable.year = year;
            portable.month = month;
            portable.day = day;
            portable.hour = hour;
            portable.minute = 59;
            portable.second = 59;
            portable.milliseconds = milliseconds;
            // For years far past 2106 the seconds no longer fit, and the comparison is of their
            // low 32 bits. EXPECT lets the loops go on, so one run lists each date that differs.
            EXPECT_EQ(PlatformStamp(platform), orv::CalendarTimeToStamp(portable))
                << year << "-" << month << "-" << day << " " << hour << ":59:59." << milliseconds;
            ++compared;
          }
        }
      }
    }
  }
  // Guards against loops or a skip condition that leave nothing compared, which would pass
  // silently.
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace wintest
