// Unicode text onto the clipboard, which is open only for the call.
#pragma once

#include <windows.h>

#include <string_view>

// Replaces the clipboard's contents with `text` as CF_UNICODETEXT, owned by `owner`;
// false when the clipboard could not be opened or took nothing.
bool CopyTextToClipboard(HWND owner, std::wstring_view text);
