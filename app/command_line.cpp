/*
 * Picks the image path out of the raw argument text: trims blanks, then takes a quoted path, an
 * existing unquoted one, or the first word.
 */
#include "app/command_line.h"

#include <windows.h>

#include <string_view>

namespace {

bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

std::wstring ImagePathOfArguments(const wchar_t* arguments) {
  if (arguments == nullptr) return {};
  std::wstring_view rest(arguments);
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
  // No file name ends in a space, so trailing ones separate nothing.
  while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return {};
  if (rest.front() == L'"') {
    rest.remove_prefix(1);
    // Without a closing quote, find gives npos and substr takes all that is left.
    return std::wstring(rest.substr(0, rest.find(L'"')));
  }
  std::wstring whole(rest);
  if (GetFileAttributesW(whole.c_str()) != INVALID_FILE_ATTRIBUTES) return whole;
  return std::wstring(rest.substr(0, rest.find_first_of(L" \t")));
}
