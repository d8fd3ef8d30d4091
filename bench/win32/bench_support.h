// What the benchmarks of the windows share: the clock, the real main window run modeless
// so that a benchmark can press its buttons, a window of its own for the messages it posts
// itself, and a file opened as the main window opens one, without its dialogs.
#pragma once

#include <windows.h>

// Milliseconds since `from`, a reading of QueryPerformanceCounter.
double MillisecondsSince(const LARGE_INTEGER& from);

// The main window, made modeless and not yet shown; null when it could not be made.
HWND StartMainWindow();

// A message-only window of class `class_name` whose messages go to `procedure`.
HWND CreateMessageWindow(const wchar_t* class_name, WNDPROC procedure);

// Whether `window`, being made as `create` says, is a top-level dialog: a viewer or a
// message box, not one of their controls.
bool IsTopLevelDialog(HWND window, const CBT_CREATEWNDW& create);

// Opens `path` as the open image and shows its header summary in the main window; false
// when it cannot be opened.
bool OpenBenchImage(const wchar_t* path);
