// The task manager's module menu on a program that the test starts (the test program and
// its library, which the loader moved): 查看 in the main window with its viewers, 与文件比较,
// 转储..., and what the windows say of a module whose file is gone, a process that has
// ended and one that does not exist.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "app/open_image.h"
#include "image/header_summary.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"
#include "res/resource.h"
#include "tests/support/recording_list.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "tools/task_manager.h"
#include "ui/shared_state.h"

namespace wintest {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// The test program, beside the tests, running until the end of the test; what it said of
// itself is in `values`.
class TargetProgram {
 public:
  TargetProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.rfind(L'\\') + 1) + L"orvaldin_memory_target.exe";
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output_write = nullptr, input_read = nullptr;
    CreatePipe(&output_, &output_write, &inherited, 0);
    CreatePipe(&input_read, &input_, &inherited, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + path + L"\"";
    if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process_)) {
      ReadValues();
    }
    CloseHandle(output_write);
    CloseHandle(input_read);
  }
  ~TargetProgram() {
    CloseHandle(input_);  // its standard input ends: it cleans up and ends
    if (process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 30000) != 0)
      TerminateProcess(process_.hProcess, 1);
    CloseHandle(output_);
    if (process_.hProcess != nullptr) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }
  TargetProgram(const TargetProgram&) = delete;
  TargetProgram& operator=(const TargetProgram&) = delete;

  bool Ready() const { return values.count("pid") != 0; }
  DWORD Id() const { return process_.dwProcessId; }
  HANDLE Process() const { return process_.hProcess; }
  std::wstring Value(const char* key) const { return Wide(values.at(key)); }
  uint64_t Number(const char* key) const { return std::stoull(values.at(key), nullptr, 16); }

  std::map<std::string, std::string> values;

 private:
  void ReadValues() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1) {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "ready") return;
      const size_t equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
      line.clear();
    }
  }

  PROCESS_INFORMATION process_{};
  HANDLE output_ = nullptr;
  HANDLE input_ = nullptr;
};

// The entries that the module menu offered last.
std::vector<std::wstring> offered_entries;

// A right click on row `row` of the module list, choosing `entry` from its menu.
void ChooseFromModuleMenu(HWND manager, int row, const wchar_t* entry) {
  offered_entries = ChooseFromRowMenu(GetDlgItem(manager, IDC_MODULE_LIST), row, entry);
}

int RowOfProcess(HWND list, DWORD id) {
  for (int row = 0; row < ListRowCount(list); ++row) {
    if (ListCell(list, row, 1) == std::to_wstring(id)) return row;
  }
  return -1;
}

int RowOfModule(HWND list, const std::wstring& path) {
  for (int row = 0; row < ListRowCount(list); ++row) {
    if (Lower(ListCell(list, row, 0)) == Lower(path)) return row;
  }
  return -1;
}

std::vector<uint8_t> FileBytes(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  return bytes;
}

template <typename List>
Rows RowsOfFile(const std::vector<uint8_t>& bytes, List list) {
  orv::MemoryReader reader(bytes);
  orv::ImageContext image(reader);
  orv::test::RecordingSink sink;
  list(image, sink);
  Rows rows;
  for (const auto& row : sink.rows) {
    rows.emplace_back();
    for (const std::u16string& cell : row) rows.back().emplace_back(cell.begin(), cell.end());
  }
  return rows;
}

class TaskManagerMemoryImageTest : public WindowTest {
 protected:
  void TearDown() override {
    CurrentProcess.Reset();
    WindowTest::TearDown();
  }
  // Runs the task manager with `action`, which ends it itself or leaves it to be closed.
  void RunTaskManager(const std::function<void(HWND manager, HWND modules)>& action, DWORD id) {
    ExpectDialog(
        [&](HWND manager) {
          HWND processes = GetDlgItem(manager, IDC_PROCESS_LIST);
          ClickListRow(manager, IDC_PROCESS_LIST, RowOfProcess(processes, id));
          action(manager, GetDlgItem(manager, IDC_MODULE_LIST));
          if (IsWindow(manager) && IsWindowVisible(manager)) SendMessageW(manager, WM_CLOSE, 0, 0);
        },
        AfterAction::kLeave);
    Command(main_, IDC_MAIN_TASK_MANAGER);
  }
};

TEST_F(TaskManagerMemoryImageTest, ViewCompareAndSaveTheLibraryOfARunningProgram) {
  TargetProgram target;
  ASSERT_TRUE(target.Ready());
  const std::wstring library = target.Value("library");
  const uint64_t base = target.Number("library_base");
  const std::wstring pid = std::to_wstring(target.Id());
  const std::wstring saved = OwnFolder() + L"saved.dll";
  Rows comparison;
  std::wstring comparison_title, counts;
  RunTaskManager(
      [&](HWND manager, HWND modules) {
        const int row = RowOfModule(modules, library);
        ASSERT_GE(row, 0);
        ExpectDialog([&](HWND window) {
          comparison_title = WindowText(window);
          comparison = ListRows(GetDlgItem(window, IDC_TABLE_LIST));
          counts = ItemText(window, IDC_COMPARISON_COUNTS);
          // Escape closes it, as every window that a button or a row opens.
          PressInDialog(window, GetDlgItem(window, IDC_TABLE_LIST), VK_ESCAPE);
          EXPECT_FALSE(IsOpen(window));
        });
        ChooseFromModuleMenu(manager, row, L"与文件比较");
        // After the entries of every list, and a separator.
        EXPECT_EQ(offered_entries, (std::vector<std::wstring>{
                                       L"复制单元格(&C)", L"复制行(&R)", L"全选(&A)", L"",
                                       L"另存为(&S)...", L"", L"查看", L"与文件比较", L"转储..."}));
        ExpectDialog([&](HWND dialog) { ChoosePath(dialog, saved); }, AfterAction::kLeave);
        ChooseFromModuleMenu(manager, row, L"转储...");
        ChooseFromModuleMenu(manager, row, L"查看");
        EXPECT_FALSE(IsWindowVisible(manager)) << "查看 ends the task manager";
      },
      target.Id());

  EXPECT_EQ(comparison_title, L"与文件比较 — 进程 " + pid + L" 的内存映像 - " + library);
  ASSERT_GE(comparison.size(), 3u);
  const std::wstring patched = Wide(target.values.at("library_patched"));
  const std::wstring patched_rva = std::wstring(8 - patched.size(), L'0') + patched;
  int relocated = 0;
  bool patch_found = false, import_found = false;
  for (const auto& row : comparison) {
    if (row[3] == L"重定位") ++relocated;
    if (Lower(row[0]) == Lower(patched_rva) && row[1] == L"00000001" && row[3] == L"未解释")
      patch_found = true;
    if (row[3] == L"导入地址表" && row[4] == L"advapi32.dll!GetUserNameW") import_found = true;
  }
  EXPECT_GT(relocated, 10);
  EXPECT_TRUE(patch_found);
  EXPECT_TRUE(import_found);
  EXPECT_EQ(comparison.back()[3], L"合计");
  EXPECT_EQ(counts, comparison.back()[4]) << "the counts stay in sight under the list";
  EXPECT_EQ(counts.rfind(L"重定位 " + std::to_wstring(relocated) + L"，", 0), 0u) << Narrow(counts);

  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"已保存到 " + saved);
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kInformation);
  ClearMessageBoxes();
  // The saved sections hold the memory's bytes, read here from the process itself.
  const std::vector<uint8_t> file = FileBytes(library);
  const std::vector<uint8_t> image = FileBytes(saved);
  std::vector<uint8_t> memory(image.size());
  SIZE_T read = 0;
  ASSERT_TRUE(ReadProcessMemory(target.Process(), reinterpret_cast<const void*>(base),
                                memory.data(), memory.size(), &read));
  const size_t first_section = 0x1000;
  EXPECT_TRUE(
      std::equal(image.begin() + first_section, image.end(), memory.begin() + first_section));
  DeleteFileW(saved.c_str());

  // 查看: the main window shows the library's memory, and its viewers read it.
  EXPECT_EQ(WindowText(main_), L"Orvaldin - 进程 " + pid + L" 的内存映像 - " + library);
  EXPECT_TRUE(FileIsOpen());
  EXPECT_EQ(CurrentImageBase, base);
  orv::MemoryReader file_reader(file);
  const orv::HeaderSummary summary = orv::ReadHeaderSummary(file_reader);
  std::vector<std::wstring> fields;
  for (const std::u16string& text : summary.texts) fields.emplace_back(text.begin(), text.end());
  EXPECT_EQ(FieldTexts(), fields) << "the headers in memory are the file's";
  RunChild(IDC_MAIN_SECTIONS, [&](HWND viewer) {
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_SECTION_LIST)), RowsOfFile(file, orv::ListSections));
  });
  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST)),
              RowsOfFile(file, orv::ListImportDescriptors));
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(TaskManagerMemoryImageTest, AGoneFileAnEndedProcessAndOneThatIsNotThere) {
  TargetProgram target;
  ASSERT_TRUE(target.Ready());
  const std::wstring pid = std::to_wstring(target.Id());
  const std::wstring gone = target.Value("gone");
  const std::wstring library = target.Value("library");
  orv::LoadedModule viewed;
  RunTaskManager(
      [&](HWND manager, HWND modules) {
        const int gone_row = RowOfModule(modules, gone),
                  library_row = RowOfModule(modules, library);
        ASSERT_GE(gone_row, 0);
        ASSERT_GE(library_row, 0);
        Rows rows = {{L"(none)"}};
        ExpectDialog([&](HWND window) { rows = ListRows(GetDlgItem(window, IDC_TABLE_LIST)); });
        ChooseFromModuleMenu(manager, gone_row, L"与文件比较");
        EXPECT_TRUE(rows.empty());
        ASSERT_EQ(MessageBoxes().size(), 1u);
        EXPECT_EQ(MessageBoxes()[0].text.rfind(L"无法读取模块的文件！(" + gone + L": ", 0), 0u)
            << Narrow(MessageBoxes()[0].text);

        // The process ends; the test's handle keeps it there to be opened.
        TerminateProcess(target.Process(), 1);
        WaitForSingleObject(target.Process(), 30000);
        ExpectDialog([&](HWND window) { rows = ListRows(GetDlgItem(window, IDC_TABLE_LIST)); });
        ChooseFromModuleMenu(manager, library_row, L"与文件比较");
        ASSERT_EQ(MessageBoxes().size(), 2u);
        EXPECT_EQ(MessageBoxes()[1].text, L"无法读取进程 " + pid + L" 的内存！(进程已结束)");
        ChooseFromModuleMenu(manager, library_row, L"查看");
      },
      target.Id());
  ASSERT_EQ(MessageBoxes().size(), 3u);
  EXPECT_EQ(MessageBoxes()[2].text, L"无法读取进程 " + pid + L" 的内存！(进程已结束)");
  EXPECT_EQ(MessageBoxes()[2].owner, main_);
  EXPECT_EQ(FieldTexts(), std::vector<std::wstring>(16));
  ClearMessageBoxes();

  // A process that is not there is said as the task manager says it, and nothing is open.
  OpenModuleImage(0x7FFFFFF0, {u"C:\\x.dll", 0x10000000, 0x1000});
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"进程 2147483632 不存在！");
  EXPECT_EQ(MessageBoxes()[0].caption, L"Tip");
  EXPECT_FALSE(FileIsOpen());
  EXPECT_EQ(WindowText(main_), L"Orvaldin");
}

}  // namespace
}  // namespace wintest
