// Times what every list does, on the largest lists there are, in the program's real
// windows: the export viewer's million rows (the row bound's export table) and the
// import viewer's 500,000 functions of one library. Each step is timed until the list
// has drawn it: a sort by a column both ways (a click on its header), each keystroke of a
// filter and its clearing, and the save of the rows shown as TSV through the save dialog;
// and the memory that the sort and the filter hold beside the rows.
//
//   orvaldin-list-bench EXPORTS_FILE IMPORTS_FILE
//
// Prints one line per step in milliseconds.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bench/win32/bench_support.h"
#include "res/resource.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"

namespace {

WNDPROC main_window_proc = nullptr;
HHOOK cbt_hook = nullptr;
HWND bench_window = nullptr;
// The steps to take once the viewer is open and drawn, then closed.
std::function<void(HWND viewer)> steps;
bool opening = false;
std::wstring save_path;
constexpr UINT kAnswerSave = WM_APP + 1;
LARGE_INTEGER save_start{};

// One step, timed until `list` has drawn what it changed.
template <typename Step>
void Timed(const char* what, HWND list, Step step) {
  LARGE_INTEGER from;
  QueryPerformanceCounter(&from);
  step();
  UpdateWindow(list);
  GdiFlush();
  std::printf("  %-44s %8.1f ms\n", what, MillisecondsSince(from));
  std::fflush(stdout);
}

void ClickHeader(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT rect{};
  SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
               reinterpret_cast<LPARAM>(&rect));
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(header, WM_LBUTTONUP, 0, point);
}

void PressWithControl(HWND window, WORD key) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(window, WM_KEYDOWN, key, 1);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

// The memory the process has committed, and the most it has had.
struct Committed {
  double now, peak;
};
Committed CommittedMegabytes() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return {static_cast<double>(memory.PagefileUsage) / (1024 * 1024),
          static_cast<double>(memory.PeakPagefileUsage) / (1024 * 1024)};
}

// The sorts, the filter's keystrokes and the save of one list.
void TimeList(HWND viewer, int list_id, int hex_column, int text_column,
              const std::vector<std::wstring>& keystrokes) {
  HWND list = GetDlgItem(viewer, list_id);
  HWND box = GetDlgItem(viewer, FilterBoxId(list_id));
  std::printf("  %d rows\n", static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
  const Committed before = CommittedMegabytes();
  char what[64];
  for (int column : {hex_column, text_column}) {
    for (const char* way : {"ascending", "descending"}) {
      std::snprintf(what, sizeof what, "sort by column %d (%s), %s", column,
                    column == hex_column ? "hexadecimal" : "text", way);
      Timed(what, list, [list, column] { ClickHeader(list, column); });
    }
  }
  std::wstring typed;
  for (const std::wstring& key : keystrokes) {
    typed += key;
    LARGE_INTEGER from;
    QueryPerformanceCounter(&from);
    SendMessageW(box, WM_CHAR, key[0], 1);
    UpdateWindow(list);
    GdiFlush();
    std::printf("  filter keystroke, %-26ls %8.1f ms  (%d rows)\n", typed.c_str(),
                MillisecondsSince(from),
                static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
  }
  const Committed after = CommittedMegabytes();
  std::printf("  %-44s %8.1f MB (peak %+.1f MB)\n", "memory held by the sort and the filter",
              after.now - before.now, after.peak - before.peak);
  Timed("filter cleared (Esc)", list, [box] { SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 1); });
  // The save, from the dialog's answer to the file written and renamed.
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  save_path = std::wstring(folder) + L"orvaldin-list-bench.tsv";
  const std::wstring path = save_path;
  PressWithControl(list, 'S');
  WIN32_FILE_ATTRIBUTE_DATA saved{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &saved)) {
    std::printf("  %-44s %8.1f ms (%.1f MB)\n", "save as TSV", MillisecondsSince(save_start),
                static_cast<double>(saved.nFileSizeLow) / (1024 * 1024));
  } else {
    std::printf("  save as TSV: no file\n");
  }
  DeleteFileW(path.c_str());
}

// The save dialog is answered with save_path as soon as it is active; a message box (the
// row bound's notice) is closed.
LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  const auto window = reinterpret_cast<HWND>(wparam);
  wchar_t name[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameW(window, name, 16) &&
      std::wcscmp(name, L"#32770") == 0) {
    if (!save_path.empty()) {
      PostMessageW(bench_window, kAnswerSave, wparam, 0);
    } else if (!FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr) &&
               !FindWindowExW(window, nullptr, L"SHELLDLL_DefView", nullptr)) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(cbt_hook, code, wparam, lparam);
}

LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kAnswerSave) return DefWindowProcW(window, message, wparam, lparam);
  const auto dialog = reinterpret_cast<HWND>(wparam);
  HWND name = GetDlgItem(dialog, 0x47C);
  if (!name) name = GetDlgItem(dialog, 0x480);
  if (!name) return 0;
  SetWindowTextW(name, save_path.c_str());
  save_path.clear();
  QueryPerformanceCounter(&save_start);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}

// The viewer's modal loop found its queue empty, with nothing left to paint: it is open
// and drawn.
LRESULT CALLBACK MainWindowSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENTERIDLE && wparam == MSGF_DIALOGBOX && opening) {
    const auto dialog = reinterpret_cast<HWND>(lparam);
    if (IsWindowVisible(dialog) && HIWORD(GetQueueStatus(QS_PAINT)) == 0) {
      opening = false;
      steps(dialog);
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  }
  return CallWindowProcW(main_window_proc, window, message, wparam, lparam);
}

void Press(int button) {
  opening = true;
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(MainWindow, button)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvaldin-list-bench EXPORTS_FILE IMPORTS_FILE\n");
    return 1;
  }
  HWND main = StartMainWindow();
  bench_window = CreateMessageWindow(L"OrvaldinListBench", BenchWindowProc);
  cbt_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  if (!main || !bench_window || !cbt_hook) return 1;
  main_window_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindowSubclass)));
  ShowWindow(main, SW_SHOW);
  UpdateWindow(main);

  if (!OpenBenchImage(argv[1])) return 1;
  std::printf("The export viewer, the row bound's export table:\n");
  steps = [](HWND viewer) { TimeList(viewer, IDC_EXPORT_LIST, 0, 3, {L"F", L"4", L"2", L"4"}); };
  Press(IDC_MAIN_EXPORTS);

  if (!OpenBenchImage(argv[2])) return 1;
  std::printf("The import viewer, a library of 500,000 functions, clicked:\n");
  steps = [](HWND viewer) {
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST);
    click.hdr.idFrom = IDC_IMPORT_UPPER_LIST;
    click.hdr.code = NM_CLICK;
    click.iItem = 0;
    SendMessageW(viewer, WM_NOTIFY, IDC_IMPORT_UPPER_LIST, reinterpret_cast<LPARAM>(&click));
    TimeList(viewer, IDC_IMPORT_LOWER_LIST, 2, 4, {L"9", L"9", L"9"});
  };
  Press(IDC_MAIN_IMPORTS);
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  return 0;
}
