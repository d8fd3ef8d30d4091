#include "tools/time_stamp_converter.h"

#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>

#include "image/hex.h"
#include "image/messages.h"
#include "image/time_stamp.h"
#include "listings/directories/debug_listing.h"
#include "res/resource.h"
#include "ui/clipboard.h"
#include "ui/fill_guard.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

// Up to 15 code units of the main window's stamp field, and the zero.
constexpr int kCapturedText = 16;
constexpr int kTextBuffer = 32;

// What one opening of the window works on; each opening sets it afresh.
uint32_t stamp_value = 0;
orv::CalendarTime date_time;
wchar_t captured_text[kCapturedText] = {};
// Whether stamp_value is still the image's stamp that is a hash.
bool stamp_is_hash = false;

void EnableControl(HWND window, int control, bool enable) {
  EnableWindow(GetDlgItem(window, control), enable ? TRUE : FALSE);
}

// The date picker speaks SYSTEMTIME, whose fields are those of a calendar time.
SYSTEMTIME ToSystemTime(const orv::CalendarTime& time) {
  SYSTEMTIME system = {};
  system.wYear = time.year;
  system.wMonth = time.month;
  system.wDayOfWeek = time.day_of_week;
  system.wDay = time.day;
  system.wHour = time.hour;
  system.wMinute = time.minute;
  system.wSecond = time.second;
  system.wMilliseconds = time.milliseconds;
  return system;
}

orv::CalendarTime FromSystemTime(const SYSTEMTIME& system) {
  orv::CalendarTime time;
  time.year = system.wYear;
  time.month = system.wMonth;
  time.day_of_week = system.wDayOfWeek;
  time.day = system.wDay;
  time.hour = system.wHour;
  time.minute = system.wMinute;
  time.second = system.wSecond;
  time.milliseconds = system.wMilliseconds;
  return time;
}

void ShowDateTime(HWND window) {
  wchar_t text[kTextBuffer];
  std::swprintf(text, kTextBuffer, L"%02u:%02u:%02u", unsigned{date_time.hour},
                unsigned{date_time.minute}, unsigned{date_time.second});
  SetDlgItemTextW(window, IDC_STAMP_TIME_FIELD, text);
  SYSTEMTIME picked = ToSystemTime(date_time);
  SendDlgItemMessageW(window, IDC_STAMP_DATE_PICKER, DTM_SETSYSTEMTIME, GDT_VALID,
                      reinterpret_cast<LPARAM>(&picked));
}

// The date of a hash means nothing, and the window says so while it shows one.
void SetStamp(HWND window, uint32_t stamp, bool is_hash) {
  stamp_value = stamp;
  stamp_is_hash = is_hash;
  SetDlgItemTextW(window, IDC_STAMP_NOTE, is_hash ? ToWide(orv::kReproStampText).c_str() : L"");
}

void OnInitDialog(HWND window) {
  CheckRadioButton(window, IDC_STAMP_ENCODE_RADIO, IDC_STAMP_DECODE_RADIO, IDC_STAMP_ENCODE_RADIO);
  // The time field only ever holds a time the converter wrote, so its parse is safe.
  SendDlgItemMessageW(window, IDC_STAMP_TIME_FIELD, EM_SETREADONLY, TRUE, 0);
  EnableControl(window, IDC_STAMP_DATE_PICKER, false);
  EnableControl(window, IDC_STAMP_FIELD, true);
  EnableControl(window, IDC_STAMP_COPY_AND_CLOSE, true);

  std::memset(captured_text, 0, sizeof captured_text);
  GetDlgItemTextW(MainWindow, IDC_FIELD_TIME_DATE_STAMP, captured_text, kCapturedText);
  SetDlgItemTextW(window, IDC_STAMP_FIELD, captured_text);

  SetStamp(window, CurrentTimeStamp, CurrentTimeStampIsHash);
  date_time = orv::StampToCalendarTime(stamp_value);
  ShowDateTime(window);
}

uint16_t TwoDigits(const wchar_t* text) {
  return static_cast<uint16_t>((text[0] - L'0') * 10 + (text[1] - L'0'));
}

// The picked date at the time of day shown, as a stamp in the stamp field.
void Encode(HWND window) {
  CheckRadioButton(window, IDC_STAMP_ENCODE_RADIO, IDC_STAMP_DECODE_RADIO, IDC_STAMP_ENCODE_RADIO);
  EnableControl(window, IDC_STAMP_TIME_FIELD, false);
  EnableControl(window, IDC_STAMP_DATE_PICKER, false);
  EnableControl(window, IDC_STAMP_FIELD, true);
  EnableControl(window, IDC_STAMP_COPY_AND_CLOSE, true);

  SYSTEMTIME picked = {};
  SendDlgItemMessageW(window, IDC_STAMP_DATE_PICKER, DTM_GETSYSTEMTIME, 0,
                      reinterpret_cast<LPARAM>(&picked));
  date_time = FromSystemTime(picked);
  wchar_t text[kTextBuffer] = {};
  GetDlgItemTextW(window, IDC_STAMP_TIME_FIELD, text, kTextBuffer);
  if (text[0] < L'0' || text[0] > L'9') return;
  // "hh:mm:ss": the separators are not looked at.
  date_time.hour = TwoDigits(text);
  date_time.minute = TwoDigits(text + 3);
  date_time.second = TwoDigits(text + 6);

  // A date-time with no file time leaves the stamp as it was.
  const std::optional<uint32_t> stamp = orv::CalendarTimeToStamp(date_time);
  if (!stamp) return;
  // A stamp made from a date is a time, unless it is the hash itself once more.
  SetStamp(window, *stamp, stamp_is_hash && *stamp == stamp_value);

  wchar_t formatted[kTextBuffer];
  std::swprintf(formatted, kTextBuffer, L"%08X", static_cast<unsigned>(stamp_value));
  wchar_t shown[kTextBuffer] = {};
  GetDlgItemTextW(window, IDC_STAMP_FIELD, shown, kTextBuffer);
  if (lstrcmpW(formatted, shown) != 0) SetDlgItemTextW(window, IDC_STAMP_FIELD, formatted);
}

// The typed stamp as a date and time; it becomes the current stamp.
void Decode(HWND window) {
  CheckRadioButton(window, IDC_STAMP_ENCODE_RADIO, IDC_STAMP_DECODE_RADIO, IDC_STAMP_DECODE_RADIO);
  EnableControl(window, IDC_STAMP_TIME_FIELD, true);
  EnableControl(window, IDC_STAMP_DATE_PICKER, true);
  EnableControl(window, IDC_STAMP_FIELD, false);
  EnableControl(window, IDC_STAMP_COPY_AND_CLOSE, false);

  wchar_t text[kTextBuffer] = {};
  GetDlgItemTextW(window, IDC_STAMP_FIELD, text, kTextBuffer);
  const std::optional<uint32_t> stamp = orv::ParseHexStrict(FromWide(text));
  if (!stamp) {
    MessageBoxW(window, ToWide(orv::kFormatErrorText).c_str(), ToWide(orv::kWarningCaption).c_str(),
                MB_ICONERROR);
    SetDlgItemTextW(window, IDC_STAMP_FIELD, L"");
    return;
  }
  // Another value typed is a plain conversion; the image's own is still its hash.
  SetStamp(window, *stamp, stamp_is_hash && *stamp == stamp_value);
  CurrentTimeStamp = stamp_value;
  CurrentTimeStampIsHash = stamp_is_hash;
  date_time = orv::StampToCalendarTime(stamp_value);
  ShowDateTime(window);
}

// The captured text as Unicode text.
void CopyCapturedText(HWND window) {
  CopyTextToClipboard(window, captured_text);
}

BOOL OnCommand(HWND window, int control) {
  switch (control) {
    case IDC_STAMP_ENCODE_RADIO:
      RunFill(window, [window] { Encode(window); });
      return TRUE;
    case IDC_STAMP_DECODE_RADIO:
      RunFill(window, [window] { Decode(window); });
      return TRUE;
    case IDC_STAMP_COPY_AND_CLOSE:
      CopyCapturedText(window);
      SendMessageW(window, WM_CLOSE, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK TimeStampConverterProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wparam));
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
