#include "tools/task_manager.h"

#include <commctrl.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

#include "base/win32_handle.h"
#include "image/text.h"
#include "image/win32_process.h"
#include "res/resource.h"
#include "tools/module_commands.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/process_messages.h"
#include "ui/wide.h"
#include "ui/window_layout.h"

namespace {

// The two lists of the open window, and the window.
VirtualList process_list;
VirtualList module_list;
HWND manager = nullptr;
// The modules that the module list shows, by row, and their process.
std::vector<orv::LoadedModule> listed_modules;
uint32_t listed_process = 0;
// What 查看 chose last.
ChosenModule viewed;

// A module base is a pointer and is shown with all its digits: eight in the 32-bit
// build, sixteen in the 64-bit one, whose base column is widened to hold them. The path
// column gives up the width, so that the columns still fit the window.
constexpr int kBaseDigits = 2 * static_cast<int>(sizeof(void*));
constexpr int kBaseWidth = kBaseDigits == 16 ? 120 : 80;
constexpr int kPathNarrowing = kBaseWidth - 80;

const std::array<orv::ColumnSpec, 4> kProcessColumns = {{
    {u"进程路径", 300 - kPathNarrowing},
    {u"PID", 80},
    {u"镜像基址", kBaseWidth},
    {u"镜像大小", 80},
}};
const std::array<orv::ColumnSpec, 3> kModuleColumns = {{
    {u"模块路径", 380 - kPathNarrowing},
    {u"镜像基址", kBaseWidth},
    {u"镜像大小", 80},
}};

static_assert(sizeof(PROCESSENTRY32W) == (kBaseDigits == 16 ? 568 : 556),
              "the process record of the platform");
static_assert(sizeof(MODULEENTRY32W) == (kBaseDigits == 16 ? 1080 : 1064),
              "the module record of the platform");

void ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT icon) {
  MessageBoxW(owner, text, caption, MB_OK | icon);
}

std::u16string BaseText(uint64_t base) {
  return kBaseDigits == 16 ? orv::Hex16(base) : orv::Hex8(static_cast<uint32_t>(base));
}

std::u16string BaseText(const MODULEENTRY32W& module) {
  return BaseText(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(module.modBaseAddr)));
}

BOOL OnInitDialog(HWND window) {
  manager = window;
  listed_modules.clear();
  listed_process = 0;
  if (!EnableDebugPrivilege()) {
    ShowMessage(window, L"提升进程权限失败！", L"注意", MB_ICONWARNING);
  }
  if (!process_list.SetUp(GetDlgItem(window, IDC_PROCESS_LIST), kProcessColumns)) return FALSE;
  if (!module_list.SetUp(GetDlgItem(window, IDC_MODULE_LIST), kModuleColumns)) return FALSE;
  const Anchor anchors[] = {
      {IDC_PROCESS_LIST, 0, 0, 1, 0.5f},
      {IDC_MODULE_LIST, 0, 0.5f, 1, 1},
  };
  AnchorControls(window, anchors);
  // A module's row offers 查看, 与文件比较 and 转储... after the list's own entries.
  // The list runs a chosen entry as a fill of this window.
  module_list.SetRowCommands([](uint64_t row) {
    return row < listed_modules.size() ? ModuleRowCommands(row)
                                       : std::vector<VirtualList::RowCommand>{};
  });
  RunFill(window, FillProcessList);
  return TRUE;
}

// Column 1 holds the identifier in decimal, as FillProcessList wrote it; the list shows
// the row at `row` in its sort and filter.
uint32_t ProcessIdOfRow(int row) {
  wchar_t text[64] = {};
  LVITEMW item = {};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(process_list.Window(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
  uint32_t id = 0;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    id = id * 10 + static_cast<uint32_t>(*c - L'0');
  }
  return id;
}

BOOL OnNotify(const NMHDR& header) {
  if (header.code != static_cast<UINT>(NM_CLICK) || header.idFrom != IDC_PROCESS_LIST) {
    return FALSE;
  }
  const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(header);
  if (click.iItem == -1) return TRUE;
  RunFill(module_list.Window(), [&click] { FillModuleList(ProcessIdOfRow(click.iItem)); });
  return TRUE;
}

// The module of row `row` with its process opened for reading; false, with the task
// manager's message, when the process cannot be opened.
bool TargetOfRow(uint64_t row, UniqueHandle& process, ModuleTarget& target) {
  ProcessOpenFailure failure;
  process = OpenProcessForReading(listed_process, failure);
  if (!process.Valid()) {
    ShowProcessOpenFailure(module_list.Window(), listed_process, failure);
    return false;
  }
  target = {process.Get(), listed_process, listed_modules[static_cast<size_t>(row)]};
  return true;
}

}  // namespace

std::vector<VirtualList::RowCommand> ModuleRowCommands(uint64_t row) {
  return {
      {L"查看",
       [row] {
         viewed = {listed_process, listed_modules[static_cast<size_t>(row)]};
         process_list.Clear();
         module_list.Clear();
         EndDialog(manager, kTaskManagerViewsModule);
       }},
      {L"与文件比较",
       [row] {
         UniqueHandle process;
         ModuleTarget target;
         if (TargetOfRow(row, process, target)) CompareModuleWithFile(manager, target);
       }},
      {L"转储...",
       [row] {
         UniqueHandle process;
         ModuleTarget target;
         if (TargetOfRow(row, process, target)) SaveModuleImage(manager, target);
       }},
  };
}

const ChosenModule& ViewedModule() {
  return viewed;
}

BOOL EnableDebugPrivilege() {
  HANDLE token_handle = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token_handle)) {
    return FALSE;
  }
  UniqueHandle token(token_handle);
  LUID debug = {};
  if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug)) return FALSE;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = debug;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof privileges, nullptr,
                             nullptr)) {
    return FALSE;
  }
  // The call succeeds also when the token does not hold the privilege at all.
  return GetLastError() == ERROR_SUCCESS ? TRUE : FALSE;
}

void FillProcessList() {
  UniqueHandle snapshot(CreateSnapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) {
    ShowMessage(process_list.Window(), L"创建进程快照失败！", L"Tip", MB_ICONERROR);
    return;
  }
  ListFill fill(process_list);
  PROCESSENTRY32W process = {};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(snapshot.Get(), &process); more;
       process.dwSize = sizeof process, more = Process32NextW(snapshot.Get(), &process)) {
    const std::u16string id = orv::Decimal(static_cast<int32_t>(process.th32ProcessID));
    UniqueHandle modules(TakeModuleSnapshot(process.th32ProcessID));
    if (modules.Valid() && process.th32ProcessID != 0) {
      // A process without a readable first module shows the cleared record.
      MODULEENTRY32W module = {};
      module.dwSize = sizeof module;
      Module32FirstW(modules.Get(), &module);
      const std::u16string path = FromWide(module.szExePath), base = BaseText(module),
                           size = orv::Hex8(module.modBaseSize);
      fill.Rows().Row(std::array<orv::CellView, 4>{path, id, base, size});
    } else {
      const std::u16string name = FromWide(process.szExeFile);
      fill.Rows().Row(std::array<orv::CellView, 4>{name, id, u"Error", u"Error"});
    }
  }
}

void FillModuleList(uint32_t process_id) {
  module_list.Clear();
  listed_modules.clear();
  listed_process = process_id;
  if (process_id == 0) return;
  std::vector<orv::LoadedModule> modules;
  DWORD error = 0;
  if (!ListProcessModules(process_id, modules, error)) {
    if (IsSixtyFourBitSeenFromThirtyTwo(process_id)) {
      ShowProcessOpenFailure(module_list.Window(), process_id,
                             {ProcessOpenFailure::Kind::kSixtyFourBit});
      return;
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"创建模块快照失败！(错误代码: %d)", static_cast<int>(error));
    ShowMessage(module_list.Window(), text, L"Tip", MB_ICONERROR);
    return;
  }
  ListFill fill(module_list);
  for (const orv::LoadedModule& module : modules) {
    const std::u16string base = BaseText(module.base), size = orv::Hex8(module.size);
    // The rows that the list took are the ones the menu offers.
    if (!fill.Rows().Row(std::array<orv::CellView, 3>{module.path, base, size})) break;
    listed_modules.push_back(module);
  }
}

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      process_list.Clear();
      module_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
