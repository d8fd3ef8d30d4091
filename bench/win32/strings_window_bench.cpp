// Times the strings window under Wine on a large file: from the button to the first rows
// in the list, the longest time the window's thread took to answer a message while the
// scan filled the list, the time to the end of the scan, and, in a second opening, the
// time from WM_CLOSE in the middle of the scan until the main window has it back. The
// window is the program's own dialog procedure on its compiled template.
//
//   orvaldin-strings-window-bench FILE
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "bench/win32/bench_support.h"
#include "res/resource.h"
#include "ui/shared_state.h"

namespace {

HHOOK cbt_hook = nullptr;
HWND viewer = nullptr;

// The first top-level dialog made after the press is the window; a notice after it is
// closed as soon as it shows.
LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  const auto window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_CREATEWND) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
    if (IsTopLevelDialog(window, *create)) {
      if (viewer == nullptr)
        viewer = window;
      else
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(cbt_hook, code, wparam, lparam);
}

struct Run {
  bool close_early = false;
  LARGE_INTEGER start{};
  double first_rows = -1;
  double done = -1;
  double longest_answer = 0;
  double close = 0;
  int rows = 0;
};
Run run;

bool Done() {
  wchar_t text[128] = {};
  GetDlgItemTextW(viewer, IDC_STRING_STATUS, text, 128);
  return text[0] == L'共';
}

// Every 5 ms while the window's modal loop runs: how long a message of the window's
// thread waited, how many rows show, and whether the scan has ended.
VOID CALLBACK Probe(HWND, UINT, UINT_PTR, DWORD) {
  static LARGE_INTEGER last{};
  if (viewer == nullptr || !IsWindow(viewer)) return;
  // From the first rows on, while the scan fills the list.
  if (run.first_rows >= 0 && run.done < 0)
    run.longest_answer = std::max(run.longest_answer, MillisecondsSince(last) - 5);
  QueryPerformanceCounter(&last);
  run.rows = static_cast<int>(SendDlgItemMessageW(viewer, IDC_STRING_LIST, LVM_GETITEMCOUNT, 0, 0));
  if (run.first_rows < 0 && run.rows > 0) run.first_rows = MillisecondsSince(run.start);
  if (run.close_early && run.first_rows >= 0) {
    QueryPerformanceCounter(&run.start);
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    run.close_early = false;
    run.done = 0;
  } else if (run.done < 0 && Done()) {
    run.done = MillisecondsSince(run.start);
    QueryPerformanceCounter(&run.start);
    PostMessageW(viewer, WM_CLOSE, 0, 0);
  }
}

Run Measure(bool close_early) {
  run = Run{};
  run.close_early = close_early;
  viewer = nullptr;
  const UINT_PTR probe = SetTimer(nullptr, 0, 5, Probe);
  QueryPerformanceCounter(&run.start);
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_MAIN_STRINGS, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(MainWindow, IDC_MAIN_STRINGS)));
  run.close = MillisecondsSince(run.start);
  KillTimer(nullptr, probe);
  return run;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvaldin-strings-window-bench FILE\n");
    return 2;
  }
  if (StartMainWindow() == nullptr || !OpenBenchImage(argv[1])) return 1;
  cbt_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  const Run whole = Measure(false);
  std::printf(
      "strings window, whole scan: %d rows, first rows after %.0f ms, done after %.0f ms,"
      " longest wait for a message %.0f ms, closed in %.0f ms\n",
      whole.rows, whole.first_rows, whole.done, whole.longest_answer, whole.close);
  const Run early = Measure(true);
  std::printf("strings window, closed as it fills: first rows after %.0f ms, closed in %.0f ms\n",
              early.first_rows, early.close);
  UnhookWindowsHookEx(cbt_hook);
  return 0;
}
