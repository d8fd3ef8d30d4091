// The main window: its template as the user sees it, the keys and buttons that must
// do nothing, the not-available notice, the children it runs, and the two ways out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/program_run.h"
#include "tests/win32/window_test.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"

namespace wintest {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, StartsWithBaseTitleAndEmptyRightAlignedFields) {
  EXPECT_EQ(MainWindow, main_);
  EXPECT_EQ(WindowText(main_), L"Orvaldin");
  EXPECT_FALSE(FileIsOpen());
  for (int id = IDC_FIELD_FIRST; id <= IDC_FIELD_LAST; ++id) {
    const LONG style = GetWindowLongW(GetDlgItem(main_, id), GWL_STYLE);
    EXPECT_EQ(ItemText(main_, id), L"") << id;
    EXPECT_TRUE(style & ES_RIGHT) << id;
    EXPECT_FALSE(style & ES_READONLY) << id;
  }
  for (int id = IDC_NOTE_FIRST; id <= IDC_NOTE_LAST; ++id) {
    EXPECT_EQ(ItemText(main_, id), L"") << id;
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(main_, id), GWL_STYLE) & ES_READONLY) << id;
  }
  EXPECT_NE(SendMessageW(main_, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(SendMessageW(main_, WM_GETICON, ICON_SMALL, 0), 0);
}

// The Chinese texts must come through the resource compiler as UTF-16.
TEST_F(MainWindowTest, ShowsTheTemplateTextsWithEveryButtonEnabled) {
  struct Button {
    int id;
    const wchar_t* text;
  };
  static const Button kButtons[] = {
      {1020, L"确定"},       {1021, L"输出表"},   {1022, L"区段"},   {1023, L"任务管理器"},
      {1024, L"位置计算器"}, {1025, L"时间标志"}, {1026, L"输入表"}, {1027, L"关于作者"},
      {1058, L"文件指纹"},   {1017, L"Detail"},   {1018, L"Detail"}, {1019, L"eXe"},
      {1090, L"十六进制"},   {1100, L"字符串"},
  };
  for (const Button& button : kButtons) {
    HWND control = GetDlgItem(main_, button.id);
    ASSERT_NE(control, nullptr) << button.id;
    EXPECT_EQ(WindowText(control), button.text) << button.id;
    EXPECT_TRUE(IsWindowEnabled(control)) << button.id;
  }
  static const wchar_t* const kLabels[] = {
      L"基本PE头信息", L"查看选项",    L"入口点:",       L"镜像基址:",   L"镜像大小:",
      L"代码基址:",    L"数据基址:",   L"块对齐:",       L"文件块对齐:", L"标志字:",
      L"子系统:",      L"区段数目:",   L"日期时间标志:", L"首部大小:",   L"特征值:",
      L"校验和:",      L"可选头大小:", L"RVA数及大小:",  L"运行时:",     L"时间标志说明:",
  };
  const std::vector<std::wstring> texts = StaticTexts(main_);
  for (const wchar_t* label : kLabels) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << Narrow(label);
  }
}

TEST_F(MainWindowTest, EscapeAndEnterDoNothing) {
  OpenImage(SummaryImage());
  const std::wstring title = WindowText(main_);
  Command(main_, IDCANCEL);
  Command(main_, IDOK);
  ASSERT_TRUE(IsWindow(main_));
  EXPECT_EQ(WindowText(main_), title);
  EXPECT_TRUE(FileIsOpen());
  EXPECT_TRUE(MessageBoxes().empty());
}

// Every window that a button opens names the open image after its table, as
// "TABLE — FILE", and closes on Escape as on its close box, wherever the focus is but in a
// filter box that holds text, which Escape empties first.
TEST_F(MainWindowTest, EveryWindowItOpensNamesTheImageAndClosesOnEscape) {
  orv::test::PeBuilder image;
  image.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  image.LayoutExports(0, 0x100, {"keys.dll", 0, 1, {0x1000}, {}});
  image.Resize(0x600);
  const std::wstring path = OpenImage(image.Bytes());
  const struct {
    int button;
    const wchar_t* table;  // null: the window shows no table of the image
    int focus;             // 0: the window itself
  } windows[] = {
      {IDC_MAIN_SECTIONS, L"区段表", IDC_SECTION_LIST},
      {IDC_MAIN_IMPORTS, L"输入表查看器", IDC_IMPORT_UPPER_LIST},
      {IDC_MAIN_EXPORTS, L"输出表查看器", IDC_EXPORT_OFFSET},
      {IDC_MAIN_DETAIL_SUBSYSTEM, L"可选头详细信息", IDC_DIRECTORY_LIST},
      {IDC_MAIN_DETAIL_CHARACTERISTICS, L"文件头详细信息", IDC_FILE_HEADER_LIST},
      {IDC_MAIN_FINGERPRINTS, L"文件指纹", IDC_FINGERPRINT_ENTROPY},
      {IDC_MAIN_RESOURCES, L"资源查看器", IDC_RESOURCE_TREE},
      {IDC_MAIN_STRINGS, L"字符串", IDC_STRING_MIN_LENGTH},
      {IDC_MAIN_HEX_VIEW, L"十六进制", IDC_HEX_VIEW},
      {IDC_MAIN_ADDRESS_CALCULATOR, nullptr, IDC_CALC_VA},
      {IDC_MAIN_TIME_STAMP, nullptr, IDC_STAMP_FIELD},
      {IDC_MAIN_ABOUT, nullptr, 0},
  };
  for (const auto& w : windows) {
    bool seen = false;
    RunChild(w.button, [&](HWND child) {
      seen = true;
      if (w.table != nullptr) {
        EXPECT_EQ(WindowText(child), TitleOf(w.table, path)) << w.button;
      }
      PressInDialog(child, w.focus != 0 ? GetDlgItem(child, w.focus) : child, VK_ESCAPE);
      EXPECT_FALSE(IsOpen(child)) << w.button;
    });
    EXPECT_TRUE(seen) << w.button;
  }
  // Escape in a filter box that holds text empties it and leaves the window open; once it
  // is empty, the next one closes the window.
  RunChild(IDC_MAIN_SECTIONS, [&](HWND viewer) {
    HWND box = GetDlgItem(viewer, FilterBoxId(IDC_SECTION_LIST));
    TypeInto(box, L"xyz");
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_SECTION_LIST)), 0);
    PressInDialog(viewer, box, VK_ESCAPE);
    EXPECT_TRUE(IsOpen(viewer));
    EXPECT_EQ(WindowText(box), L"");
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_SECTION_LIST)), 1);
    PressInDialog(viewer, box, VK_ESCAPE);
    EXPECT_FALSE(IsOpen(viewer));
  });
  // The main window keeps its own title, with the file's path.
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_TRUE(MessageBoxes().empty());
}

struct ChildCase {
  const char* name;
  int button;
  const wchar_t* caption;
};

class ChildWindowTest : public WindowTest, public ::testing::WithParamInterface<ChildCase> {};

// With no file open each viewer still opens, owned by the main window, which is
// disabled while it runs and enabled again afterwards.
TEST_P(ChildWindowTest, RunsModallyOwnedByTheMainWindow) {
  bool seen = false;
  RunChild(GetParam().button, [&](HWND child) {
    seen = true;
    EXPECT_EQ(WindowText(child), GetParam().caption);
    EXPECT_EQ(GetWindow(child, GW_OWNER), main_);
    EXPECT_FALSE(IsWindowEnabled(main_));
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_TRUE(MessageBoxes().empty());
}

std::string ChildName(const ::testing::TestParamInfo<ChildCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, ChildWindowTest,
    ::testing::Values(ChildCase{"Sections", IDC_MAIN_SECTIONS, L"区段表"},
                      ChildCase{"Imports", IDC_MAIN_IMPORTS, L"输入表查看器"},
                      ChildCase{"Exports", IDC_MAIN_EXPORTS, L"输出表查看器"},
                      ChildCase{"OptionalHeader", IDC_MAIN_DETAIL_SUBSYSTEM, L"可选头详细信息"},
                      ChildCase{"FileHeader", IDC_MAIN_DETAIL_CHARACTERISTICS, L"文件头详细信息"},
                      ChildCase{"Fingerprints", IDC_MAIN_FINGERPRINTS, L"文件指纹"}),
    ChildName);

class ClosePathTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

// The close box and "确定" leave by the same path: the file is closed, the window goes
// and the quit message carries exit code 0.
TEST_P(ClosePathTest, ClosesTheFileAndPostsQuitWithZero) {
  const std::wstring path = OpenImage(SummaryImage());
  ASSERT_TRUE(FileIsOpen());

  if (GetParam()) {
    Command(main_, IDC_MAIN_OK);
  } else {
    SendMessageW(main_, WM_CLOSE, 0, 0);
  }

  EXPECT_FALSE(IsWindow(main_));
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
  // No handle of the program is left on the file: an exclusive open succeeds.
  HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
  CloseHandle(exclusive);
}

INSTANTIATE_TEST_SUITE_P(CloseBoxAndOkButton, ClosePathTest, ::testing::Bool());

// The program itself, as a person starts and ends it: the window shows, and both ways of
// closing it end the process with exit code 0.
class ProgramExitTest : public ::testing::TestWithParam<bool> {};

TEST_P(ProgramExitTest, EndsWithExitCodeZero) {
  if (ProgramRun::Path().empty()) GTEST_SKIP() << "ORVALDIN_EXE names the program";
  ProgramRun program;
  ASSERT_TRUE(program.Started()) << Narrow(ProgramRun::Path());
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "the main window never showed";
  EXPECT_EQ(WindowText(window), L"Orvaldin");

  if (GetParam()) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_MAIN_OK, BN_CLICKED), 0);
  } else {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  EXPECT_EQ(program.WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(CloseBoxAndOkButton, ProgramExitTest, ::testing::Bool());

}  // namespace
}  // namespace wintest
