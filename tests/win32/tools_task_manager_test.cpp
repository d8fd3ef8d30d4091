// The task manager on Wine's own processes: the process list, the modules of a clicked
// process, the clicks that must change nothing, and the failure messages of the
// snapshots (reached through a stand-in for the snapshot call).
#include <windows.h>

#include <aclapi.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "tools/task_manager.h"

namespace wintest {
namespace {

// A module base has all the digits of a pointer: 8 in the 32-bit build, 16 in the 64-bit.
constexpr size_t kBaseDigits = 2 * sizeof(void*);

std::wstring Hex(uint64_t value, size_t digits) {
  std::wstring text(digits, L'0');
  for (size_t i = digits; i-- > 0; value >>= 4) text[i] = L"0123456789ABCDEF"[value & 0xF];
  return text;
}

std::wstring BaseOf(const void* module) {
  return Hex(reinterpret_cast<uintptr_t>(module), kBaseDigits);
}

bool IsDecimal(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

bool IsHex(const std::wstring& text, size_t digits) {
  if (text.size() != digits) return false;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

int RowOfProcess(HWND list, DWORD id) {
  for (int row = 0; row < ListRowCount(list); ++row) {
    if (ListCell(list, row, 1) == std::to_wstring(id)) return row;
  }
  return -1;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// While it lives, the process's own token grants nobody the right to adjust it, so that
// raising a privilege fails at its first step. The token's access list is put back at
// the end, through a handle opened before the lock.
class LockedToken {
 public:
  LockedToken() {
    if (!OpenProcessToken(GetCurrentProcess(), READ_CONTROL | WRITE_DAC, &token_)) return;
    if (GetSecurityInfo(token_, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl_, nullptr, &descriptor_) != ERROR_SUCCESS) {
      return;
    }
    InitializeAcl(&none_, sizeof none_, ACL_REVISION);
    locked_ = SetSecurityInfo(token_, SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &none_, nullptr) == ERROR_SUCCESS;
  }
  ~LockedToken() {
    if (locked_) {
      SetSecurityInfo(token_, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl_,
                      nullptr);
    }
    if (descriptor_ != nullptr) LocalFree(descriptor_);
    if (token_ != nullptr) CloseHandle(token_);
  }
  LockedToken(const LockedToken&) = delete;
  LockedToken& operator=(const LockedToken&) = delete;
  bool Locked() const { return locked_; }

 private:
  HANDLE token_ = nullptr;
  PACL dacl_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  ACL none_{};
  bool locked_ = false;
};

class TaskManagerTest : public WindowTest {
 protected:
  void TearDown() override {
    CreateSnapshot = CreateToolhelp32Snapshot;
    WindowTest::TearDown();
  }
};

TEST_F(TaskManagerTest, ListsTheRunningProcessesWithTheirMainModules) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    const std::vector<Column> process_columns = ListColumns(processes);
    ASSERT_EQ(process_columns.size(), 4u);
    EXPECT_EQ(process_columns[0].header, L"进程路径");
    EXPECT_EQ(process_columns[1].header, L"PID");
    EXPECT_EQ(process_columns[2].header, L"镜像基址");
    EXPECT_EQ(process_columns[3].header, L"镜像大小");
    const std::vector<Column> module_columns = ListColumns(modules);
    ASSERT_EQ(module_columns.size(), 3u);
    EXPECT_EQ(module_columns[0].header, L"模块路径");
    EXPECT_EQ(module_columns[0].width, kBaseDigits == 8 ? 380 : 340);
    EXPECT_EQ(ListExtendedStyle(processes), DWORD{LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES});
    EXPECT_EQ(ListRowCount(modules), 0) << "no process is clicked yet";

    const std::vector<std::vector<std::wstring>> rows = ListRows(processes);
    ASSERT_GE(rows.size(), 2u) << "Wine runs services of its own beside the test";
    for (const std::vector<std::wstring>& row : rows) {
      EXPECT_TRUE(IsDecimal(row[1])) << Narrow(row[1]);
      const bool error = row[2] == L"Error";
      EXPECT_TRUE(error || IsHex(row[2], kBaseDigits)) << Narrow(row[2]);
      EXPECT_TRUE(error ? row[3] == L"Error" : IsHex(row[3], 8)) << Narrow(row[3]);
      if (row[1] == L"0") {
        EXPECT_TRUE(error) << "process 0 has no module snapshot of its own";
      }
    }

    const int own = RowOfProcess(processes, GetCurrentProcessId());
    ASSERT_GE(own, 0);
    EXPECT_EQ(Lower(rows[own][0]), Lower(OwnPath()));
    EXPECT_EQ(rows[own][2], BaseOf(GetModuleHandleW(nullptr)));
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(TaskManagerTest, ClickOnAProcessListsItsModulesAndOtherClicksChangeNothing) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    const int own = RowOfProcess(processes, GetCurrentProcessId());
    ASSERT_GE(own, 0);
    ClickListRow(manager, IDC_PROCESS_LIST, own);
    const std::vector<std::vector<std::wstring>> listed = ListRows(modules);
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(Lower(listed[0][0]), Lower(OwnPath()));
    EXPECT_EQ(listed[0][1], BaseOf(GetModuleHandleW(nullptr)));
    const std::wstring kernel = BaseOf(GetModuleHandleW(L"kernel32.dll"));
    bool found_kernel = false;
    for (const std::vector<std::wstring>& row : listed) {
      EXPECT_TRUE(IsHex(row[1], kBaseDigits) && IsHex(row[2], 8)) << Narrow(row[0]);
      if (Lower(row[0]).find(L"kernel32.dll") != std::wstring::npos) {
        found_kernel = true;
        EXPECT_EQ(row[1], kernel);
      }
    }
    EXPECT_TRUE(found_kernel);

    const std::vector<std::vector<std::wstring>> process_rows = ListRows(processes);
    ClickListRow(manager, IDC_PROCESS_LIST, -1);  // below the last row
    ClickListRow(manager, IDC_MODULE_LIST, 0);
    // Moving the selection with the keyboard notifies item changes, not clicks.
    LVITEMW selected{};
    selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    selected.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(processes, LVM_SETITEMSTATE, own == 0 ? 1 : 0,
                 reinterpret_cast<LPARAM>(&selected));
    EXPECT_EQ(ListRows(modules), listed);
    EXPECT_EQ(ListRows(processes), process_rows);
    // Enter on a row opens nothing; Escape closes the window, as every one that a button
    // opens.
    PressInDialog(manager, processes, VK_RETURN);
    EXPECT_TRUE(IsOpen(manager));
    PressInDialog(manager, processes, VK_ESCAPE);
    EXPECT_FALSE(IsOpen(manager));
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(TaskManagerTest, ProcessZeroEmptiesTheModuleListWithoutAMessage) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    ClickListRow(manager, IDC_PROCESS_LIST, RowOfProcess(processes, GetCurrentProcessId()));
    ASSERT_GT(ListRowCount(modules), 0);
    const int zero = RowOfProcess(processes, 0);
    if (zero >= 0) {
      EXPECT_EQ(ListCell(processes, zero, 2), L"Error");
      EXPECT_EQ(ListCell(processes, zero, 3), L"Error");
      ClickListRow(manager, IDC_PROCESS_LIST, zero);
    } else {
      // Wine lists no process 0, and a virtual list's cells cannot be forged: the click's
      // own fill is given 0.
      FillModuleList(0);
    }
    EXPECT_EQ(ListRowCount(modules), 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(TaskManagerTest, ClickOnAProcessWithoutModuleSnapshotShowsTheErrorCode) {
  HWND window = nullptr;
  RunChild(IDC_MAIN_TASK_MANAGER, [&](HWND manager) {
    window = manager;
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND module_list = GetDlgItem(manager, IDC_MODULE_LIST);
    ClickListRow(manager, IDC_PROCESS_LIST, RowOfProcess(processes, GetCurrentProcessId()));
    ASSERT_GT(ListRowCount(module_list), 0);
    // No process has this identifier, so its snapshot fails.
    const DWORD missing = 0x7FFFFFF0;
    ASSERT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, missing), INVALID_HANDLE_VALUE);
    const DWORD code = GetLastError();
    // What a click on a row with that identifier fills; a virtual list's cells cannot be
    // forged.
    FillModuleList(missing);
    EXPECT_EQ(ListRowCount(module_list), 0);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].text,
              L"创建模块快照失败！(错误代码: " + std::to_wstring(code) + L")");
  });
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].caption, L"Tip");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kError);
  // The module list is named as the owner; a control's message box belongs to its
  // top-level window.
  EXPECT_EQ(MessageBoxes()[0].owner, window);
}

// Every base shows all its digits and fits its column, and the columns fit the window;
// in the 64-bit build the program's own base lies above 4 GiB and needs all sixteen.
TEST_F(TaskManagerTest, ModuleBasesShowEveryDigitAndFitTheirColumns) {
  const auto own_base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  if (kBaseDigits == 16) {
    ASSERT_GT(uint64_t{own_base}, uint64_t{0xFFFFFFFF});
  }
  RunChild(IDC_MAIN_TASK_MANAGER, [&](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    // Sorted by the identifier, as numbers, both ways; a click still lists the modules of
    // the process in the row clicked.
    const auto identifiers = [processes] {
      std::vector<unsigned long> ids;
      for (int row = 0; row < ListRowCount(processes); ++row) {
        ids.push_back(std::wcstoul(ListCell(processes, row, 1).c_str(), nullptr, 10));
      }
      return ids;
    };
    ClickColumnHeader(processes, 1);
    std::vector<unsigned long> ids = identifiers();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    ClickColumnHeader(processes, 1);
    ids = identifiers();
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    const int own = RowOfProcess(processes, GetCurrentProcessId());
    ASSERT_GE(own, 0);
    ClickListRow(manager, IDC_PROCESS_LIST, own);
    EXPECT_EQ(ListCell(modules, 0, 1), Hex(own_base, kBaseDigits));
    EXPECT_TRUE(CellsFitTheirColumns(processes));
    EXPECT_TRUE(CellsFitTheirColumns(modules));
    // The two lists share what the window gains.
    ExpectSizedBy(manager, {{IDC_PROCESS_LIST, 1, 0.5f}, {IDC_MODULE_LIST, 1, 0.5f}});
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

#ifndef _WIN64
// The 32-bit build on 64-bit Windows, among Wine's own 64-bit processes (the tests with
// this name run in the 64-bit prefix): a 64-bit process keeps its executable name in the
// process list, and a click on it says which build can list its modules.
TEST_F(TaskManagerTest, SixtyFourBitProcessIsLeftToTheSixtyFourBitBuild) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && wow64) << "no 64-bit Windows here";
  std::vector<PROCESSENTRY32W> sixty_four;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(snapshot, &process); more;
       more = Process32NextW(snapshot, &process)) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.th32ProcessID);
    BOOL its_wow64 = TRUE;
    if (handle && IsWow64Process(handle, &its_wow64) && !its_wow64) sixty_four.push_back(process);
    if (handle) CloseHandle(handle);
  }
  CloseHandle(snapshot);
  ASSERT_FALSE(sixty_four.empty()) << "Wine's services are 64-bit";

  RunChild(IDC_MAIN_TASK_MANAGER, [&](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    for (const PROCESSENTRY32W& entry : sixty_four) {
      const int row = RowOfProcess(processes, entry.th32ProcessID);
      if (row < 0) continue;  // ended since
      EXPECT_EQ(ListRows(processes)[row],
                (std::vector<std::wstring>{entry.szExeFile, std::to_wstring(entry.th32ProcessID),
                                           L"Error", L"Error"}));
    }
    const int own = RowOfProcess(processes, GetCurrentProcessId());
    ASSERT_GE(own, 0);
    ClickListRow(manager, IDC_PROCESS_LIST, own);
    ASSERT_GT(ListRowCount(modules), 0) << "a 32-bit process is listed as before";

    const int row = RowOfProcess(processes, sixty_four.front().th32ProcessID);
    ASSERT_GE(row, 0);
    ClickListRow(manager, IDC_PROCESS_LIST, row);
    EXPECT_EQ(ListRowCount(modules), 0);
    // A process that is not there fails its snapshot for another reason.
    FillModuleList(2147483632u);
  });
  ASSERT_EQ(MessageBoxes().size(), 2u);
  EXPECT_EQ(MessageBoxes()[0].text, L"这是64位进程，请使用64位版本的Orvaldin查看其模块");
  EXPECT_EQ(MessageBoxes()[0].caption, L"Tip");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kError);
  EXPECT_EQ(MessageBoxes()[1].text.rfind(L"创建模块快照失败！(错误代码: ", 0), 0u)
      << Narrow(MessageBoxes()[1].text);
}
#endif

// A module snapshot that fails `failures` times with ERROR_BAD_LENGTH before it works.
int bad_length_failures = 0;
int snapshot_calls = 0;
HANDLE WINAPI BadLengthSnapshot(DWORD flags, DWORD process_id) {
  if ((flags & TH32CS_SNAPMODULE) && ++snapshot_calls <= bad_length_failures) {
    SetLastError(ERROR_BAD_LENGTH);
    return INVALID_HANDLE_VALUE;
  }
  return CreateToolhelp32Snapshot(flags, process_id);
}

TEST_F(TaskManagerTest, ModuleSnapshotIsRetriedAfterABadLength) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    CreateSnapshot = BadLengthSnapshot;
    snapshot_calls = 0;
    bad_length_failures = 2;
    FillModuleList(GetCurrentProcessId());
    EXPECT_EQ(snapshot_calls, 3);
    EXPECT_GT(ListRowCount(modules), 0);
    EXPECT_TRUE(MessageBoxes().empty());

    // A snapshot that never stops failing counts as failed after a few tries.
    snapshot_calls = 0;
    bad_length_failures = 1000;
    FillModuleList(GetCurrentProcessId());
    EXPECT_GT(snapshot_calls, 1);
    EXPECT_LT(snapshot_calls, 1000);
    EXPECT_EQ(ListRowCount(modules), 0);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].text, L"创建模块快照失败！(错误代码: 24)");
  });
}

HANDLE WINAPI FailingProcessSnapshot(DWORD flags, DWORD process_id) {
  if (flags == TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return CreateToolhelp32Snapshot(flags, process_id);
}

TEST_F(TaskManagerTest, FailedProcessSnapshotLeavesTheListAsItWas) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    const std::vector<std::vector<std::wstring>> before = ListRows(processes);
    ASSERT_FALSE(before.empty());
    CreateSnapshot = FailingProcessSnapshot;
    FillProcessList();
    EXPECT_EQ(ListRows(processes), before);
  });
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"创建进程快照失败！");
  EXPECT_EQ(MessageBoxes()[0].caption, L"Tip");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kError);
}

HANDLE WINAPI ModuleSnapshotOutOfMemory(DWORD flags, DWORD process_id) {
  if (flags & TH32CS_SNAPMODULE) throw std::bad_alloc();  // with SNAPMODULE32 in the 64-bit build
  return CreateToolhelp32Snapshot(flags, process_id);
}

// A click whose fill runs out of memory ends with a message, and the next click lists.
TEST_F(TaskManagerTest, AFillThatRunsOutOfMemoryEndsWithAMessageOnly) {
  RunChild(IDC_MAIN_TASK_MANAGER, [](HWND manager) {
    HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
    HWND modules = GetDlgItem(manager, IDC_MODULE_LIST);
    const int row = RowOfProcess(processes, GetCurrentProcessId());
    ASSERT_GE(row, 0);
    const std::vector<std::vector<std::wstring>> before = ListRows(processes);
    CreateSnapshot = ModuleSnapshotOutOfMemory;
    ClickListRow(manager, IDC_PROCESS_LIST, row);
    EXPECT_EQ(ListRowCount(modules), 0);
    EXPECT_EQ(ListRows(processes), before);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].text, L"内存不足！");
    EXPECT_EQ(MessageBoxes()[0].caption, L"提示信息");
    EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kError);

    CreateSnapshot = CreateToolhelp32Snapshot;
    ClickListRow(manager, IDC_PROCESS_LIST, row);
    EXPECT_GT(ListRowCount(modules), 0);
  });
}

TEST_F(TaskManagerTest, PrivilegeThatCannotBeRaisedIsWarnedOfBeforeTheWindowShows) {
  LockedToken locked;
  ASSERT_TRUE(locked.Locked());
  bool window_visible_under_box = true;
  OnMessageBox([&](HWND box) {
    window_visible_under_box = IsWindowVisible(GetWindow(box, GW_OWNER)) != FALSE;
  });
  HWND window = nullptr;
  RunChild(IDC_MAIN_TASK_MANAGER, [&](HWND manager) {
    window = manager;
    EXPECT_GE(ListRowCount(GetDlgItem(manager, IDC_PROCESS_LIST)), 2)
        << "the processes are listed all the same";
  });
  OnMessageBox(nullptr);
  ASSERT_EQ(MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = MessageBoxes()[0];
  EXPECT_EQ(box.text, L"提升进程权限失败！");
  EXPECT_EQ(box.caption, L"注意");
  EXPECT_EQ(box.icon, BoxIcon::kWarning);
  EXPECT_EQ(box.owner, window);
  EXPECT_FALSE(window_visible_under_box) << "the warning comes before the window shows";
}

}  // namespace
}  // namespace wintest
