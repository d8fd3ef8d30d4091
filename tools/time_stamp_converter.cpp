#include "tools/time_stamp_converter.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "image/hex.h"
#include "image/messages.h"
#include "res/resource.h"
#include "ui/clipboard.h"
#include "ui/fill_guard.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

// The file time of 1970-01-01 00:00:00, in 100-nanosecond ticks since 1601.
constexpr uint64_t kEpoch = 116444736000000000ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

// Up to 15 code units of the main window's stamp field, and the zero.
constexpr int kCapturedText = 16;
constexpr int kTextBuffer = 32;

// What one opening of the window works on; each opening sets it afresh.
uint32_t stamp_value = 0;
SYSTEMTIME date_time = {};
wchar_t captured_text[kCapturedText] = {};

void EnableControl(HWND window, int control, bool enable) {
  EnableWindow(GetDlgItem(window, control), enable ? TRUE : FALSE);
}

void ShowDateTime(HWND window) {
  wchar_t text[kTextBuffer];
  std::swprintf(text, kTextBuffer, L"%02u:%02u:%02u", unsigned{date_time.wHour},
                unsigned{date_time.wMinute}, unsigned{date_time.wSecond});
  SetDlgItemTextW(window, IDC_STAMP_TIME_FIELD, text);
  SendDlgItemMessageW(window, IDC_STAMP_DATE_PICKER, DTM_SETSYSTEMTIME, GDT_VALID,
                      reinterpret_cast<LPARAM>(&date_time));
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

  stamp_value = CurrentTimeStamp;
  date_time = StampToSystemTime(stamp_value);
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

  SendDlgItemMessageW(window, IDC_STAMP_DATE_PICKER, DTM_GETSYSTEMTIME, 0,
                      reinterpret_cast<LPARAM>(&date_time));
  wchar_t text[kTextBuffer] = {};
  GetDlgItemTextW(window, IDC_STAMP_TIME_FIELD, text, kTextBuffer);
  if (text[0] < L'0' || text[0] > L'9') return;
  // "hh:mm:ss": the separators are not looked at.
  date_time.wHour = TwoDigits(text);
  date_time.wMinute = TwoDigits(text + 3);
  date_time.wSecond = TwoDigits(text + 6);

  // A date-time with no file time leaves the stamp as it was.
  const std::optional<uint32_t> stamp = SystemTimeToStamp(date_time);
  if (!stamp) return;
  stamp_value = *stamp;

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
  stamp_value = *stamp;
  CurrentTimeStamp = stamp_value;
  date_time = StampToSystemTime(stamp_value);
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

SYSTEMTIME StampToSystemTime(uint32_t stamp) {
  const uint64_t ticks = uint64_t{stamp} * kTicksPerSecond + kEpoch;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks);
  file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME time = {};
  FileTimeToSystemTime(&file_time, &time);
  return time;
}

std::optional<uint32_t> SystemTimeToStamp(const SYSTEMTIME& time) {
  FILETIME file_time;
  if (!SystemTimeToFileTime(&time, &file_time)) return std::nullopt;
  const uint64_t ticks = (uint64_t{file_time.dwHighDateTime} << 32) | file_time.dwLowDateTime;
  // Signed, so that a date before 1970 truncates toward zero.
  const int64_t seconds = static_cast<int64_t>(ticks - kEpoch) / int64_t{kTicksPerSecond};
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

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
