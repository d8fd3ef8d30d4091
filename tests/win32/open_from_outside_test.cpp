// Images opened from outside the program: named on its command line (the real program,
// started with one) and dropped on the main window (a real WM_DROPFILES with its
// DROPFILES block). Both go the way of a choice in the open-file dialog.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "image/win32_file_reader.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/program_run.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace wintest {
namespace {

const wchar_t kCannotOpen[] = L"无法打开选定的文件！";

// A drop as the shell hands it over: the block, then each wide path with its zero, then
// one more zero. The receiver frees it with DragFinish.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
  std::wstring names;
  for (const std::wstring& path : paths) names += path + L'\0';
  names += L'\0';
  const size_t bytes = names.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + bytes);
  auto* block = static_cast<DROPFILES*>(GlobalLock(memory));
  block->pFiles = sizeof(DROPFILES);
  block->pt = POINT{40, 40};
  block->fWide = TRUE;
  std::memcpy(reinterpret_cast<BYTE*>(block) + sizeof(DROPFILES), names.data(), bytes);
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

void Drop(HWND window, const std::vector<std::wstring>& paths) {
  SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
}

bool HeldOpen(const std::wstring& path) {
  HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (exclusive == INVALID_HANDLE_VALUE) return true;
  CloseHandle(exclusive);
  return false;
}

using DropTest = WindowTest;
using CommandLineArgumentsTest = WindowTest;
using CommandLineFailureTest = WindowTest;

TEST_F(DropTest, DroppedFileOpensAsAChoiceInTheDialogWould) {
  EXPECT_TRUE(GetWindowLongW(main_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  const std::wstring previous = OpenImage(SummaryImage());
  const std::wstring folder = MakeFolder(OwnFolder() + L"拖放 测试");
  const std::wstring path = PlaceFile(folder + L"样本 映像.dll");
  SetWindowTextW(main_, L"changed");

  Drop(main_, {path});

  ExpectSummaryOf(path);
  EXPECT_FALSE(HeldOpen(previous)) << "the previous file is closed";
  EXPECT_TRUE(HeldOpen(path));
}

TEST_F(DropTest, OnlyTheFirstOfSeveralDroppedFilesOpens) {
  const std::wstring folder = OwnFolder();
  const std::wstring one = PlaceFile(folder + L"一.exe");
  const std::wstring two = PlaceFile(folder + L"二.exe");
  for (const auto& [first, second] : {std::pair{one, two}, std::pair{two, one}}) {
    Drop(main_, {first, second});
    ExpectSummaryOf(first);
    EXPECT_FALSE(HeldOpen(second)) << Narrow(second);
  }
}

// A dropped file that is no image, after a PE32+ one: its name in the title, and none of
// the previous image's values beside it, in the window or behind the viewers.
TEST_F(DropTest, DroppedTextFileAfterAPe32PlusImageShowsNoValuesOfIt) {
  orv::test::PeBuilder wide = orv::test::PeBuilder::Pe32Plus();
  wide.AddSection(".text", 0x100, 0x1000, 0x200, 0x400);
  OpenImage(wide.Bytes());
  ASSERT_EQ(WindowText(GetDlgItem(main_, IDC_FIELD_IMAGE_BASE)), L"0000000140000000");
  ClearMessageBoxes();
  const std::string text = "notes, not an image\r\n";
  const std::wstring notes = AddFile(std::vector<uint8_t>(text.begin(), text.end()));

  Drop(main_, {notes});

  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"该文件不是有效的PE文件！(找不到MZ)");
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + notes);
  EXPECT_EQ(FieldTexts(), std::vector<std::wstring>(16));
  EXPECT_EQ(CurrentImageBase, 0u);
  EXPECT_TRUE(HeldOpen(notes));
}

TEST_F(DropTest, DroppedFolderIsRefusedWithTheOpenFailureMessage) {
  OpenImage(SummaryImage());
  ClearMessageBoxes();
  std::wstring folder = OwnFolder();
  folder.pop_back();  // as the shell names a folder: without the separator

  Drop(main_, {folder});

  ExpectOpenFailureOf(folder, L"不是普通文件");
}

// A child window or a message box disables the main window; the file they work on must
// not change under them.
TEST_F(DropTest, DropWhileAChildWindowOrAMessageBoxRunsIsRefused) {
  OpenImage(SummaryImage());
  const std::wstring other = PlaceFile(OwnFolder() + L"另一个.exe");

  RunChild(IDC_MAIN_SECTIONS, [&](HWND) { Drop(main_, {other}); });
  // A message box of the main window's own: the failed open of a file that is no image.
  const std::wstring not_pe = AddFile(std::vector<uint8_t>(64, 0));
  OnMessageBox([&](HWND) { Drop(main_, {other}); });
  OpenThroughDialog(not_pe);
  OnMessageBox(nullptr);

  ASSERT_EQ(MessageBoxes().size(), 1u) << "only the message itself";
  // The refused drop leaves the file the dialog chose.
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + not_pe);
  EXPECT_FALSE(HeldOpen(other));
}

// The same refusal while a child window runs, and the file stays the one it shows.
TEST_F(DropTest, DropWhileAChildWindowRunsKeepsItsFile) {
  const std::wstring path = OpenImage(SummaryImage());
  const HANDLE file = CurrentFile.Get();
  const std::wstring other = PlaceFile(OwnFolder() + L"另一个.exe");
  RunChild(IDC_MAIN_DETAIL_CHARACTERISTICS, [&](HWND) { Drop(main_, {other}); });
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(CurrentFile.Get(), file);
  EXPECT_FALSE(HeldOpen(other));
}

struct ArgumentsCase {
  const char* name;
  std::wstring arguments;  // {file} stands for an existing file with spaces in its path
  std::wstring path;
};

// As Windows passes them: quoted by the shell, by Open with ("%1") and for each of
// several files dragged onto the icon; unquoted by hand or by an entry written without.
TEST_F(CommandLineArgumentsTest, NameTheImageQuotedOrNot) {
  const std::wstring file = PlaceFile(MakeFolder(OwnFolder() + L"有 空格") + L"映像 文件.dll");
  const std::wstring plain = PlaceFile(OwnFolder() + L"plain.dll");
  ASSERT_EQ(plain.find(L' '), std::wstring::npos) << "the temporary folder has a space";
  const ArgumentsCase cases[] = {
      {"Nothing", L"", L""},
      {"OnlySpaces", L" \t ", L""},
      {"Quoted", L"\"C:\\a b\\c d.dll\"", L"C:\\a b\\c d.dll"},
      {"FirstOfSeveralQuoted", L"  \"C:\\a b.dll\" \"C:\\c.dll\"", L"C:\\a b.dll"},
      {"QuoteNeverClosed", L"\"C:\\a b.dll", L"C:\\a b.dll"},
      {"UnquotedWithSpaces", L"{file}", L"{file}"},
      {"UnquotedWithTrailingSpaces", L"{file}  ", L"{file}"},
      {"UnquotedMissingWithSpaces", L"C:\\no such\\file.dll", L"C:\\no"},
      {"FirstOfSeveralUnquoted", plain + L" " + plain, plain},
  };
  const auto fill = [&](std::wstring text) {
    const size_t at = text.find(L"{file}");
    if (at != std::wstring::npos) text.replace(at, 6, file);
    return text;
  };
  for (const ArgumentsCase& c : cases) {
    EXPECT_EQ(ImagePathOfArguments(fill(c.arguments).c_str()), fill(c.path)) << c.name;
  }
  EXPECT_EQ(ImagePathOfArguments(nullptr), L"");
}

// The real program with a path on its command line, quoted or not.
class CommandLineTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CommandLineTest, ChinesePathWithSpacesOpensAsTheWindowStarts) {
  if (ProgramRun::Path().empty()) GTEST_SKIP() << "ORVALDIN_EXE names the program";
  const std::wstring path = PlaceFile(MakeFolder(OwnFolder() + L"命令 行") + L"样本 映像.exe");
  ProgramRun program(GetParam() ? L"\"" + path + L"\"" : path);
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "the main window never showed";

  const std::wstring title = L"Orvaldin - " + path;
  EXPECT_TRUE(WaitUntil([&] { return WindowText(window) == title; }, 10000))
      << Narrow(WindowText(window));
  std::vector<std::wstring> fields;
  for (int id = IDC_FIELD_FIRST; id <= IDC_FIELD_LAST; ++id) {
    fields.push_back(WindowText(GetDlgItem(window, id)));
  }
  EXPECT_EQ(fields, SummaryTexts());
  EXPECT_TRUE(program.MessageBoxesOf(window).empty());

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(QuotedAndNot, CommandLineTest, ::testing::Bool());

TEST_F(CommandLineFailureTest, FileThatCannotBeOpenedGetsTheOpenFailureMessage) {
  if (ProgramRun::Path().empty()) GTEST_SKIP() << "ORVALDIN_EXE names the program";
  const std::wstring missing = OwnFolder() + L"缺失 的映像.dll";
  ProgramRun program(L"\"" + missing + L"\"");
  HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "the main window never showed";

  std::vector<HWND> boxes;
  EXPECT_TRUE(WaitUntil([&] { return !(boxes = program.MessageBoxesOf(window)).empty(); }, 10000));
  ASSERT_EQ(boxes.size(), 1u);
  const MessageBoxRecord box = ReadMessageBox(boxes[0]);
  EXPECT_EQ(box.text, kCannotOpen + (L"(" + ToWide(SystemErrorText(ERROR_FILE_NOT_FOUND)) + L")"));
  EXPECT_EQ(box.caption, L"提示信息");
  EXPECT_EQ(box.buttons, 1);
  EXPECT_EQ(WindowText(window), L"Orvaldin");

  PostMessageW(boxes[0], WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(WaitUntil([&] { return program.MessageBoxesOf(window).empty(); }, 10000));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace wintest
