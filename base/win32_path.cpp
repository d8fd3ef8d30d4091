/*
 * Tells device paths from file paths by the prefix of the full path; a path that cannot be
 * expanded counts as no device.
 */
#include "base/win32_path.h"

#include <windows.h>

#include <string>

namespace {

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

bool NamesADevice(const wchar_t* path) {
  // GetFullPathNameW works on the text alone.
  const DWORD room = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (room == 0) return false;
  std::wstring full(room, L'\0');
  const DWORD length = GetFullPathNameW(path, room, full.data(), nullptr);
  if (length == 0 || length >= room) return false;
  full.resize(length);
  if (full.compare(0, 4, L"\\\\.\\") != 0) return false;
  // \\.\C:\x has a letter and a colon after the prefix, so it is a drive; \\.\NUL does not.
  return !(full.size() >= 6 && IsDriveLetter(full[4]) && full[5] == L':');
}
