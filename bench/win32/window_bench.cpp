// Times the real viewer windows on large images: from the main window's button to the
// filled and painted viewer, and for the import viewer also from a click on its largest
// library to the filled lower list. The windows are the program's own dialog procedures
// on its compiled templates; out-of-range notices are dismissed as they open and counted.
//
//   orvaldin-window-bench [--runs N] FILE...
//
// Prints one line per file and window: rows listed, notices shown, the median and the
// longest of N runs (3) in milliseconds, the median time of the same listing written into
// a list that keeps nothing (what the list view adds is the difference), and the median
// time from the viewer's WM_CLOSE until the main window has it back.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/win32/bench_support.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/win32_file_reader.h"
#include "listings/export_listing.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"
#include "res/resource.h"
#include "ui/shared_state.h"

namespace {

constexpr UINT kClickRow = WM_APP + 1;

enum class Phase { kOff, kOpening, kClickDue, kClicking, kDone };

// One press of a button, followed while the viewer's modal loop runs.
struct Measurement {
  Phase phase = Phase::kOff;
  HWND viewer = nullptr;
  int list = 0;        // the list that opening fills
  int click_list = 0;  // the list that the click fills, or 0 for no click
  int click_row = 0;   // the row of the upper list that is clicked
  LARGE_INTEGER start{};
  double open_ms = 0;
  double click_ms = 0;
  double close_ms = 0;
  int rows = 0;
  int click_rows = 0;
  int notices = 0;
  int click_notices = 0;
};

Measurement current;
HHOOK cbt_hook = nullptr;
WNDPROC main_window_proc = nullptr;
HWND bench_window = nullptr;
std::vector<HWND> notice_boxes;

// The first dialog made after the press is the viewer; a notice can only come from a
// fill, so every later one is a message box, closed as soon as it is activated.
LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  const auto window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_CREATEWND && current.phase != Phase::kOff) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
    if (IsTopLevelDialog(window, *create)) {
      if (!current.viewer) {
        current.viewer = window;
      } else {
        ++(current.phase == Phase::kClicking ? current.click_notices : current.notices);
        notice_boxes.push_back(window);
      }
    }
  } else if (code == HCBT_ACTIVATE &&
             std::find(notice_boxes.begin(), notice_boxes.end(), window) != notice_boxes.end()) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return CallNextHookEx(cbt_hook, code, wparam, lparam);
}

int RowCount(HWND dialog, int list) {
  return static_cast<int>(SendDlgItemMessageW(dialog, list, LVM_GETITEMCOUNT, 0, 0));
}

// The viewer's modal loop found its queue empty. The first time, it has only just shown
// the window; the fill is complete once nothing is left to paint either.
void OnViewerIdle() {
  if (!IsWindowVisible(current.viewer) || HIWORD(GetQueueStatus(QS_PAINT)) != 0) return;
  if (current.phase == Phase::kOpening) {
    current.open_ms = MillisecondsSince(current.start);
    current.rows = RowCount(current.viewer, current.list);
    if (current.click_list) {
      current.phase = Phase::kClickDue;
      PostMessageW(bench_window, kClickRow, 0, 0);
      return;
    }
  } else if (current.phase == Phase::kClicking) {
    current.click_ms = MillisecondsSince(current.start);
    current.click_rows = RowCount(current.viewer, current.click_list);
  } else {
    return;
  }
  current.phase = Phase::kDone;
  PostMessageW(current.viewer, WM_CLOSE, 0, 0);
  QueryPerformanceCounter(&current.start);
}

LRESULT CALLBACK MainWindowSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENTERIDLE && wparam == MSGF_DIALOGBOX && current.viewer &&
      reinterpret_cast<HWND>(lparam) == current.viewer) {
    OnViewerIdle();
  }
  return CallWindowProcW(main_window_proc, window, message, wparam, lparam);
}

// The click arrives as a user's would, from a message of its own rather than from inside
// the idle notification.
LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kClickRow) return DefWindowProcW(window, message, wparam, lparam);
  current.phase = Phase::kClicking;
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = GetDlgItem(current.viewer, IDC_IMPORT_UPPER_LIST);
  click.hdr.idFrom = IDC_IMPORT_UPPER_LIST;
  click.hdr.code = NM_CLICK;
  click.iItem = current.click_row;
  QueryPerformanceCounter(&current.start);
  SendMessageW(current.viewer, WM_NOTIFY, IDC_IMPORT_UPPER_LIST, reinterpret_cast<LPARAM>(&click));
  return 0;
}

void DrainMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

struct Viewer {
  const char* name;
  int button;
  int list;
  int click_list;
};

constexpr Viewer kViewers[] = {
    {"sections", IDC_MAIN_SECTIONS, IDC_SECTION_LIST, 0},
    {"imports", IDC_MAIN_IMPORTS, IDC_IMPORT_UPPER_LIST, IDC_IMPORT_LOWER_LIST},
    {"exports", IDC_MAIN_EXPORTS, IDC_EXPORT_LIST, 0},
};

Measurement Measure(const Viewer& viewer, int click_row) {
  DrainMessages();
  current = Measurement{};
  notice_boxes.clear();
  current.list = viewer.list;
  current.click_list = viewer.click_list;
  current.click_row = click_row;
  current.phase = Phase::kOpening;
  QueryPerformanceCounter(&current.start);
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(viewer.button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(MainWindow, viewer.button)));
  Measurement done = current;
  done.close_ms = MillisecondsSince(current.start);
  current.phase = Phase::kOff;
  return done;
}

// Counts rows and nothing else.
class RowCounter final : public orv::ExportSink {
 public:
  bool Row(const orv::CellView*, size_t) override { return ++rows, true; }
  void Field(orv::ExportField, orv::CellView) override {}
  int rows = 0;
};

// The listing that a viewer's fill (or the click) makes, on readers like the viewer's.
double ListingMilliseconds(const Viewer& viewer, bool click, int click_row) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  Win32FileReader raw(CurrentFile.Get());
  orv::BlockCacheReader file(raw);
  orv::ImageContext image(file, CurrentImageBase);
  RowCounter rows;
  if (viewer.button == IDC_MAIN_SECTIONS) {
    orv::ListSections(image, rows);
  } else if (viewer.button == IDC_MAIN_EXPORTS) {
    orv::ListExports(image, rows);
  } else if (click) {
    orv::ListImportThunks(image, static_cast<uint64_t>(click_row), rows);
  } else {
    orv::ListImportDescriptors(image, rows);
  }
  return MillisecondsSince(start);
}

// The upper-list row whose library has the most thunks: the click that lists the most.
int LargestLibraryRow() {
  Win32FileReader raw(CurrentFile.Get());
  orv::BlockCacheReader file(raw);
  orv::ImageContext image(file, CurrentImageBase);
  RowCounter libraries;
  orv::ListImportDescriptors(image, libraries);
  int best = 0;
  int most = -1;
  for (int row = 0; row < libraries.rows; ++row) {
    RowCounter thunks;
    orv::ListImportThunks(image, static_cast<uint64_t>(row), thunks);
    if (thunks.rows > most) {
      most = thunks.rows;
      best = row;
    }
  }
  return best;
}

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(size, 1)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string BaseName(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') name = p + 1;
  }
  return Utf8(name);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs of one fill: the window's times, the bare listing's, and the closing's (none
// for a click).
struct Times {
  std::vector<double> window;
  std::vector<double> listing;
  std::vector<double> close;
};

void PrintRow(const std::string& name, const std::string& window, int rows, int notices,
              const Times& times) {
  std::printf("%-22s %-16s %7d %7d %9.1f %9.1f %10.1f", name.c_str(), window.c_str(), rows, notices,
              Median(times.window), *std::max_element(times.window.begin(), times.window.end()),
              Median(times.listing));
  if (times.close.empty()) {
    std::printf("\n");
  } else {
    std::printf(" %9.1f\n", Median(times.close));
  }
}

bool SetUp() {
  HWND main = StartMainWindow();
  bench_window = CreateMessageWindow(L"OrvaldinWindowBench", BenchWindowProc);
  cbt_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  if (!bench_window || !cbt_hook || !main) return false;
  main_window_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindowSubclass)));
  ShowWindow(main, SW_SHOW);
  UpdateWindow(main);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int runs = 3;
  std::vector<const wchar_t*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: orvaldin-window-bench [--runs N] FILE...\n");
    return 1;
  }
  if (!SetUp()) {
    std::fprintf(stderr, "orvaldin-window-bench: cannot create the main window\n");
    return 1;
  }
  std::printf("%-22s %-16s %7s %7s %9s %9s %10s %9s\n", "case", "window", "rows", "notices",
              "median ms", "max ms", "listing ms", "close ms");
  int status = 0;
  for (const wchar_t* path : files) {
    const std::string name = BaseName(path);
    if (!OpenBenchImage(path)) {
      std::fprintf(stderr, "orvaldin-window-bench: cannot open %s\n", Utf8(path).c_str());
      status = 1;
      continue;
    }
    const int click_row = LargestLibraryRow();
    for (const Viewer& viewer : kViewers) {
      Times open;
      Times click;
      Measurement last;
      for (int run = 0; run < runs; ++run) {
        last = Measure(viewer, click_row);
        if (last.phase != Phase::kDone) {
          std::fprintf(stderr, "orvaldin-window-bench: %s did not finish on %s\n", viewer.name,
                       name.c_str());
          return 1;
        }
        open.window.push_back(last.open_ms);
        open.close.push_back(last.close_ms);
        open.listing.push_back(ListingMilliseconds(viewer, false, click_row));
        click.window.push_back(last.click_ms);
        click.listing.push_back(ListingMilliseconds(viewer, true, click_row));
      }
      PrintRow(name, viewer.name, last.rows, last.notices, open);
      if (viewer.click_list) {
        PrintRow(name, std::string(viewer.name) + " click " + std::to_string(click_row),
                 last.click_rows, last.click_notices, click);
      }
      std::fflush(stdout);
    }
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    std::printf("peak working set of the run: %.1f MB\n",
                static_cast<double>(memory.PeakWorkingSetSize) / (1024 * 1024));
  }
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  UnhookWindowsHookEx(cbt_hook);
  return status;
}
