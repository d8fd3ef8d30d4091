// The program itself (the Orvaldin.exe that ORVALDIN_EXE names), started in a process of
// its own as a person starts it, and read from outside through its windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/win32/harness.h"

namespace wintest {

// Polls `condition` until it holds or `milliseconds` have passed; the last answer.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds);

class ProgramRun {
 public:
  // The program's Windows path, or empty when ORVALDIN_EXE is not set.
  static std::wstring Path();

  // Starts the program with `arguments` after its quoted path on the command line.
  explicit ProgramRun(const std::wstring& arguments = L"");
  // Ends the program if it still runs.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Started() const { return process_.hProcess != nullptr; }
  // Its visible unowned window, once it shows; null when none does within 30 s.
  HWND WaitForWindow();
  // The message boxes of the program that `owner` owns, as they stand now.
  std::vector<HWND> MessageBoxesOf(HWND owner) const;
  // Its exit code once it has ended, within 30 s; STILL_ACTIVE when it has not.
  DWORD WaitForExit();

 private:
  PROCESS_INFORMATION process_{};
};

}  // namespace wintest
