#include "bench/win32/bench_support.h"

#include <cwchar>

#include "app/main_window.h"
#include "app/open_image.h"
#include "image/win32_file_reader.h"
#include "res/resource.h"
#include "ui/shared_state.h"

double MillisecondsSince(const LARGE_INTEGER& from) {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

HWND StartMainWindow() {
  Instance = GetModuleHandleW(nullptr);
  RegisterControlClasses();
  return CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc, 0);
}

HWND CreateMessageWindow(const wchar_t* class_name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = Instance;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance,
                         nullptr);
}

bool IsTopLevelDialog(HWND window, const CBT_CREATEWNDW& create) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return !(create.lpcs->style & WS_CHILD) && std::wcscmp(name, L"#32770") == 0;
}

bool OpenBenchImage(const wchar_t* path) {
  CurrentFile.Reset();
  std::wcsncpy(CurrentPath, path, MAX_PATH - 1);
  CurrentPath[MAX_PATH - 1] = L'\0';
  CurrentFile.Reset(OpenFileForReading(CurrentPath));
  if (!FileIsOpen()) return false;
  ShowHeaderSummary();
  return true;
}
