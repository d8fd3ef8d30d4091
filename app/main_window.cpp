#include "app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "app/open_image.h"
#include "res/resource.h"
#include "tools/about_box.h"
#include "tools/address_calculator.h"
#include "tools/task_manager.h"
#include "tools/time_stamp_converter.h"
#include "ui/fill_guard.h"
#include "ui/modal_window.h"
#include "ui/shared_state.h"
#include "viewers/export_viewer.h"
#include "viewers/fingerprint_viewer.h"
#include "viewers/hex_view_control.h"
#include "viewers/hex_viewer.h"
#include "viewers/import_viewer.h"
#include "viewers/optional_header_viewer.h"
#include "viewers/resource_viewer.h"
#include "viewers/string_viewer.h"
#include "viewers/table_viewer.h"

namespace {

// Posted by the initialisation when the command line names an image, so that it opens
// once the window is on the screen, as a choice in the dialog would.
constexpr UINT kOpenCommandLineImage = WM_APP + 1;
std::wstring command_line_path;

// The buttons that each run a child window modally, owned by the main window.
struct ChildWindow {
  int command;
  int template_number;
  DLGPROC procedure;
};
constexpr ChildWindow kChildWindows[] = {
    {IDC_MAIN_EXPORTS, IDD_EXPORT_VIEWER, ExportViewerProc},
    {IDC_MAIN_TASK_MANAGER, IDD_TASK_MANAGER, TaskManagerProc},
    {IDC_MAIN_ADDRESS_CALCULATOR, IDD_ADDRESS_CALCULATOR, AddressCalculatorProc},
    {IDC_MAIN_TIME_STAMP, IDD_TIME_STAMP, TimeStampConverterProc},
    {IDC_MAIN_IMPORTS, IDD_IMPORT_VIEWER, ImportViewerProc},
    {IDC_MAIN_ABOUT, IDD_ABOUT, AboutBoxProc},
    {IDC_MAIN_FINGERPRINTS, IDD_FINGERPRINT_VIEWER, FingerprintViewerProc},
    {IDC_MAIN_RESOURCES, IDD_RESOURCE_VIEWER, ResourceViewerProc},
    {IDC_MAIN_HEX_VIEW, IDD_HEX_VIEWER, HexViewerProc},
    {IDC_MAIN_STRINGS, IDD_STRING_VIEWER, StringViewerProc},
    {IDC_MAIN_DETAIL_SUBSYSTEM, IDD_OPTIONAL_HEADER_VIEWER, OptionalHeaderViewerProc},
};
// The buttons that open the window of one table, which has a template of its own.
struct TableButton {
  int command;
  void (*open)(HWND owner);
};
constexpr TableButton kTableButtons[] = {
    {IDC_MAIN_SECTIONS, ShowSectionTable},
    {IDC_MAIN_DETAIL_CHARACTERISTICS, ShowFileHeader},
};

void OnInitDialog(HWND window, LPARAM path) {
  MainWindow = window;
  // The template leaves the values left-aligned; numbers read better on the right.
  for (int field = IDC_FIELD_FIRST; field <= IDC_FIELD_LAST; ++field) {
    HWND edit = GetDlgItem(window, field);
    SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | ES_RIGHT);
  }
  HICON icon = LoadIconW(Instance, MAKEINTRESOURCEW(IDI_MAIN));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  DragAcceptFiles(window, TRUE);
  if (path != 0) {
    command_line_path = reinterpret_cast<const wchar_t*>(path);
    PostMessageW(window, kOpenCommandLineImage, 0, 0);
  }
}

// The dialog manager shows the window only once its queue is empty, after this message:
// shown here, it stands under the open's messages as it does after "eXe".
void OnOpenCommandLineImage(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  OpenImagePath(command_line_path);
}

// A drop opens its first file as a choice in the dialog would. While a child window or
// a message box runs, the main window is disabled and refuses the drop, so that the
// open file cannot change under them.
void OnDropFiles(HWND window, HDROP drop) {
  std::wstring path;
  if (IsWindowEnabled(window) && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    path.resize(length + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
  }
  DragFinish(drop);
  if (!path.empty()) OpenImagePath(path);
}

// Only the program's own buttons act; IDOK and IDCANCEL (Enter, Escape) fall outside
// them and are ignored.
INT_PTR OnCommand(HWND window, int command) {
  for (const ChildWindow& child : kChildWindows) {
    if (child.command != command) continue;
    // Its result means nothing, but the task manager's 查看, which shows a module here.
    const INT_PTR result = RunModalWindow(window, child.template_number, child.procedure);
    if (command == IDC_MAIN_TASK_MANAGER && result == kTaskManagerViewsModule) {
      RunFill(window, [] { OpenModuleImage(ViewedModule().process_id, ViewedModule().module); });
    }
    return TRUE;
  }
  for (const TableButton& table : kTableButtons) {
    if (table.command != command) continue;
    table.open(window);
    return TRUE;
  }
  switch (command) {
    case IDC_MAIN_OPEN:
      RunFill(window, OpenImageFile);
      return TRUE;
    case IDC_MAIN_OK:
      SendMessageW(window, WM_CLOSE, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// The close box, Alt+F4, the system menu and "确定" all end here, so the file is
// closed exactly once.
void OnClose(HWND window) {
  CurrentFile.Reset();
  CurrentProcess.Reset();
  DestroyWindow(window);
  PostQuitMessage(0);
}

}  // namespace

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window, lparam);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wparam));
    case WM_DROPFILES:
      OnDropFiles(window, reinterpret_cast<HDROP>(wparam));
      return TRUE;
    case kOpenCommandLineImage:
      OnOpenCommandLineImage(window);
      return TRUE;
    case WM_CLOSE:
      OnClose(window);
      return TRUE;
    default:
      return FALSE;
  }
}

void RegisterControlClasses() {
  INITCOMMONCONTROLSEX classes{};
  classes.dwSize = sizeof classes;
  classes.dwICC = ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES | ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&classes);
  RegisterHexViewClass();
}
