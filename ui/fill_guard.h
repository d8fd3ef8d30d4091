// How a window's fill (a listing, a click, a conversion, an open) ends when it cannot
// finish: with a message box, once the fill has returned, and with what the window
// already shows left in place.
#pragma once

#include <windows.h>

#include <exception>
#include <new>

#include "image/file_reader.h"

// Says why a fill ended early, in a message box owned by `owner`; `what` is the
// exception's own text, or null when memory ran out.
void ShowFillFailure(HWND owner, const char* what);

// Runs `fill`. An exception ends the fill but not the program: no exception may leave a
// window procedure, which the platform's frames around it cannot pass.
template <typename Fill>
void RunFill(HWND owner, Fill&& fill) {
  try {
    fill();
  } catch (const std::bad_alloc&) {
    ShowFillFailure(owner, nullptr);
  } catch (const std::exception& failure) {
    ShowFillFailure(owner, failure.what());
  }
}

// The open-failure message, owned by MainWindow, with the reason why the file could
// not be opened or read.
void ShowFileFailure(const orv::FileError& error);
