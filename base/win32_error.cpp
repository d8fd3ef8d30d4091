/*
 * Turns a Win32 error code into the system's message, or into its number when the system has none.
 */
#include "base/win32_error.h"

#include <cwchar>
#include <iterator>

std::u16string SystemErrorText(DWORD code) {
  wchar_t text[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, static_cast<DWORD>(std::size(text)), nullptr);
  std::u16string words(text, text + std::wcslen(text));
  if (length == 0) {
    wchar_t number[32];
    swprintf(number, 32, L"error %lu", static_cast<unsigned long>(code));
    words.assign(number, number + std::wcslen(number));
  }
  // Strips every trailing line end, space and full stop: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!words.empty() && (words.back() == u'\n' || words.back() == u'\r' ||
                            words.back() == u' ' || words.back() == u'.'))
    words.pop_back();
  return words;
}
