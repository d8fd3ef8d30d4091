#include "tools/task_manager.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "res/resource.h"

namespace {

// The two lists of the open window.
HWND process_list = nullptr;
HWND module_list = nullptr;

struct Column {
  const wchar_t* header;
  int width;
};
const Column kProcessColumns[] = {
    {L"进程路径", 300}, {L"PID", 80}, {L"镜像基址", 80}, {L"镜像大小", 80}};
const Column kModuleColumns[] = {{L"模块路径", 380}, {L"镜像基址", 80}, {L"镜像大小", 80}};

// A module snapshot can fail with ERROR_BAD_LENGTH while the process is still loading
// or unloading modules; the platform asks for a retry then.
constexpr int kSnapshotAttempts = 5;

static_assert(sizeof(PROCESSENTRY32W) == 556, "the process record of 32-bit Windows");
static_assert(sizeof(MODULEENTRY32W) == 1064, "the module record of 32-bit Windows");

// Owns a snapshot or token handle and closes it on every path.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

HANDLE TakeModuleSnapshot(DWORD process_id) {
  HANDLE snapshot = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
    if (snapshot != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH) break;
  }
  return snapshot;
}

void ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT icon) {
  MessageBoxW(owner, text, caption, MB_OK | icon);
}

void InsertRow(HWND list, int row, const wchar_t* text) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void SetCell(HWND list, int row, int column, const wchar_t* text) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void SetHexCell(HWND list, int row, int column, uint32_t value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%08X", static_cast<unsigned>(value));
  SetCell(list, row, column, text);
}

template <size_t N>
bool SetUpList(HWND list, const Column (&columns)[N]) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (size_t i = 0; i < N; ++i) {
    wchar_t header[32];
    std::swprintf(header, 32, L"%ls", columns[i].header);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = columns[i].width;
    column.pszText = header;
    column.iSubItem = static_cast<int>(i);
    if (SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) == -1) {
      return false;
    }
  }
  return true;
}

BOOL OnInitDialog(HWND window) {
  if (!EnableDebugPrivilege()) {
    ShowMessage(window, L"提升进程权限失败！", L"注意", MB_ICONWARNING);
  }
  process_list = GetDlgItem(window, IDC_PROCESS_LIST);
  if (!SetUpList(process_list, kProcessColumns)) return FALSE;
  module_list = GetDlgItem(window, IDC_MODULE_LIST);
  if (!SetUpList(module_list, kModuleColumns)) return FALSE;
  FillProcessList();
  return TRUE;
}

// Column 1 holds the identifier in decimal, as FillProcessList wrote it.
uint32_t ProcessIdOfRow(int row) {
  wchar_t text[64] = {};
  LVITEMW item = {};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(process_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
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
  FillModuleList(ProcessIdOfRow(click.iItem));
  return TRUE;
}

}  // namespace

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
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) {
    ShowMessage(process_list, L"创建进程快照失败！", L"Tip", MB_ICONERROR);
    return;
  }
  SendMessageW(process_list, LVM_DELETEALLITEMS, 0, 0);
  PROCESSENTRY32W process = {};
  process.dwSize = sizeof process;
  int row = 0;
  for (BOOL more = Process32FirstW(snapshot.Get(), &process); more;
       process.dwSize = sizeof process, more = Process32NextW(snapshot.Get(), &process), ++row) {
    wchar_t id[16];
    std::swprintf(id, 16, L"%d", static_cast<int>(process.th32ProcessID));
    UniqueHandle modules(TakeModuleSnapshot(process.th32ProcessID));
    if (modules.Valid() && process.th32ProcessID != 0) {
      // A process without a readable first module shows the cleared record.
      MODULEENTRY32W module = {};
      module.dwSize = sizeof module;
      Module32FirstW(modules.Get(), &module);
      InsertRow(process_list, row, module.szExePath);
      SetCell(process_list, row, 1, id);
      SetHexCell(process_list, row, 2,
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module.modBaseAddr)));
      SetHexCell(process_list, row, 3, module.modBaseSize);
    } else {
      InsertRow(process_list, row, process.szExeFile);
      SetCell(process_list, row, 1, id);
      SetCell(process_list, row, 2, L"Error");
      SetCell(process_list, row, 3, L"Error");
    }
  }
}

void FillModuleList(uint32_t process_id) {
  SendMessageW(module_list, LVM_DELETEALLITEMS, 0, 0);
  if (process_id == 0) return;
  UniqueHandle snapshot(TakeModuleSnapshot(process_id));
  if (!snapshot.Valid()) {
    wchar_t text[64];
    std::swprintf(text, 64, L"创建模块快照失败！(错误代码: %d)", static_cast<int>(GetLastError()));
    ShowMessage(module_list, text, L"Tip", MB_ICONERROR);
    return;
  }
  MODULEENTRY32W module = {};
  module.dwSize = sizeof module;
  int row = 0;
  for (BOOL more = Module32FirstW(snapshot.Get(), &module); more;
       module.dwSize = sizeof module, more = Module32NextW(snapshot.Get(), &module), ++row) {
    InsertRow(module_list, row, module.szExePath);
    SetHexCell(module_list, row, 1,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module.modBaseAddr)));
    SetHexCell(module_list, row, 2, module.modBaseSize);
  }
}

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
