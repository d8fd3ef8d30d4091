/*
 * Runs the program in a process of its own and finds its windows from outside by process id. A
 * missing path or a failed start leaves process_ zeroed, and the waits and searches then give
 * null, an empty list or STILL_ACTIVE. Both window searches share one EnumWindows callback,
 * steered by the owner in Search.
 */
#include "tests/win32/program_run.h"

#include <cstdlib>

namespace wintest {

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction stays right when the tick count wraps; the condition gets one last
    // check at the deadline.
    if (GetTickCount() - start >= milliseconds) return condition();
    Sleep(50);
  }
  return true;
}

std::wstring ProgramRun::Path() {
  const char* exe = std::getenv("ORVALDIN_EXE");
  if (!exe) return {};
  // A Unix path of the build, seen through Wine's drive Z:.
  std::wstring path = L"Z:";
  // For example, /tmp/a.exe becomes Z:\tmp\a.exe.
  for (const char* c = exe; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

ProgramRun::ProgramRun(const std::wstring& arguments) {
  const std::wstring path = Path();
  if (path.empty()) return;
  std::wstring command_line = L"\"" + path + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command line, hence the mutable buffer.
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process_)) {
    process_ = PROCESS_INFORMATION{};
    return;
  }
  WaitForInputIdle(process_.hProcess, 30000);
}

ProgramRun::~ProgramRun() {
  if (!Started()) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 1);
    // TerminateProcess returns before the process is gone, so its end is awaited.
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

namespace {

struct Search {
  DWORD process;
  HWND owner;  // null: the unowned visible window
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // TRUE keeps the enumeration going past windows that don't match.
  if (process != search->process || GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  if (search->owner ? IsMessageBox(window) : IsWindowVisible(window) != FALSE) {
    search->found.push_back(window);
  }
  return TRUE;
}

}  // namespace

HWND ProgramRun::WaitForWindow() {
  if (!Started()) return nullptr;
  Search search{process_.dwProcessId, nullptr, {}};
  WaitUntil(
      [&] {
        // Polling stops at the first pass that finds a window, so found never gathers duplicates.
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
        return !search.found.empty();
      },
      30000);
  return search.found.empty() ? nullptr : search.found.front();
}

std::vector<HWND> ProgramRun::MessageBoxesOf(HWND owner) const {
  Search search{process_.dwProcessId, owner, {}};
  if (Started()) EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

DWORD ProgramRun::WaitForExit() {
  if (!Started() || WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

}  // namespace wintest
