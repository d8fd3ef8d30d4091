// Times the hex view window on a large file: from the call that opens it at an offset to
// the window drawn, each page down while scrolling, and each 转到 an offset spread over the
// file, every one until it is drawn; beside it, in the same run, the opening of the section
// table viewer, the plainest window there is; and the process's peak working set. The
// windows are the program's own dialog procedures on its compiled templates.
//
//   orvaldin-hex-bench [--runs N] [--pages N] [--jumps N] FILE OFFSET
//
// OFFSET is hexadecimal. Prints the median and the longest of each, in milliseconds.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/win32/bench_support.h"
#include "res/resource.h"
#include "ui/shared_state.h"
#include "viewers/hex_viewer.h"
#include "viewers/table_viewer.h"

namespace {

LARGE_INTEGER start;
WNDPROC main_window_proc = nullptr;
HWND viewer = nullptr;
int runs = 5;
int pages = 200;
int jumps = 50;
uint64_t file_size = 0;
// The opening being timed, and whether it pages and jumps once open.
bool opening = false;
bool steps = false;
double open_ms = 0;
std::vector<double> page_ms, jump_ms;

// One step, timed until the window has drawn what it changed.
template <typename Step>
double Timed(Step step) {
  LARGE_INTEGER from;
  QueryPerformanceCounter(&from);
  step();
  UpdateWindow(viewer);
  GdiFlush();
  return MillisecondsSince(from);
}

void PageAndJump() {
  HWND view = GetDlgItem(viewer, IDC_HEX_VIEW);
  for (int i = 0; i < pages; ++i) {
    page_ms.push_back(Timed([view] { SendMessageW(view, WM_KEYDOWN, VK_NEXT, 0); }));
  }
  CheckRadioButton(viewer, IDC_HEX_OFFSET_RADIO, IDC_HEX_VA_RADIO, IDC_HEX_OFFSET_RADIO);
  for (int k = 0; k < jumps; ++k) {
    // Spread over the file in an order that never runs on from the one before.
    const uint64_t at =
        file_size / static_cast<uint64_t>(jumps) * static_cast<uint64_t>((k * 37) % jumps);
    wchar_t text[24];
    swprintf(text, 24, L"%llX", static_cast<unsigned long long>(at));
    SetDlgItemTextW(viewer, IDC_HEX_ADDRESS, text);
    jump_ms.push_back(
        Timed([] { SendMessageW(viewer, WM_COMMAND, MAKEWPARAM(IDC_HEX_GOTO, BN_CLICKED), 0); }));
  }
}

// The window's modal loop found its queue empty: the first time with nothing left to paint,
// the window is open and drawn.
LRESULT CALLBACK MainWindowSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENTERIDLE && wparam == MSGF_DIALOGBOX && opening) {
    HWND dialog = reinterpret_cast<HWND>(lparam);
    if (IsWindowVisible(dialog) && HIWORD(GetQueueStatus(QS_PAINT)) == 0) {
      open_ms = MillisecondsSince(start);
      opening = false;
      viewer = dialog;
      if (steps) PageAndJump();
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  }
  return CallWindowProcW(main_window_proc, window, message, wparam, lparam);
}

template <typename Open>
double TimedOpening(Open open) {
  opening = true;
  QueryPerformanceCounter(&start);
  open();
  return open_ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<const wchar_t*> rest;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else if (std::wcscmp(argv[i], L"--pages") == 0 && i + 1 < argc) {
      pages = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else if (std::wcscmp(argv[i], L"--jumps") == 0 && i + 1 < argc) {
      jumps = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (rest.size() != 2) {
    std::fprintf(stderr,
                 "usage: orvaldin-hex-bench [--runs N] [--pages N] [--jumps N] FILE OFFSET\n");
    return 1;
  }
  const uint64_t offset = std::wcstoull(rest[1], nullptr, 16);
  HWND main = StartMainWindow();
  if (!main) return 1;
  main_window_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindowSubclass)));
  ShowWindow(main, SW_SHOW);
  UpdateWindow(main);
  if (!OpenBenchImage(rest[0])) {
    std::fprintf(stderr, "orvaldin-hex-bench: cannot open the file\n");
    return 1;
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(CurrentFile.Get(), &size);
  file_size = static_cast<uint64_t>(size.QuadPart);

  std::vector<double> hex_ms, section_ms;
  for (int run = 0; run < runs; ++run) {
    steps = run == 0;
    hex_ms.push_back(TimedOpening([offset] { OpenHexViewer(MainWindow, offset, 256, u""); }));
    steps = false;
    section_ms.push_back(TimedOpening([] { ShowSectionTable(MainWindow); }));
  }
  std::printf("file of %.2f GiB, %d runs\n", static_cast<double>(file_size) / (1u << 30), runs);
  std::printf("hex view opened at %llX: median %.1f ms, longest %.1f ms\n",
              static_cast<unsigned long long>(offset), Median(hex_ms), Longest(hex_ms));
  std::printf("section table viewer opened, the baseline: median %.1f ms, longest %.1f ms\n",
              Median(section_ms), Longest(section_ms));
  std::printf("page down, %d pages: median %.2f ms, longest %.2f ms\n", pages, Median(page_ms),
              Longest(page_ms));
  std::printf("转到 an offset, %d jumps: median %.2f ms, longest %.2f ms\n", jumps, Median(jump_ms),
              Longest(jump_ms));
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    std::printf("peak working set: %.1f MB\n",
                static_cast<double>(memory.PeakWorkingSetSize) / (1024 * 1024));
  }
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  return 0;
}
