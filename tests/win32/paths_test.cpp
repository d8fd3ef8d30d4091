// Paths beyond plain ASCII and at the limit of the open-file dialog's buffer: the dialog
// hands the program the path it composed, and the title shows it whole, code unit for
// code unit.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"

namespace wintest {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

const wchar_t kFolder[] = L"测试目录";
const wchar_t kName[] = L"样本映像.exe";

// The dialog's buffer holds 260 code units with the terminating zero.
constexpr size_t kLongestPath = 259;

using PathTest = WindowTest;

// The sections of SummaryImage as the section viewer lists them.
const Rows kSummarySections = {
    {L".text", L"00001000", L"00000100", L"00000400", L"00000200", L"00000000"},
    {L".data", L"00002000", L"00000100", L"00000600", L"00000200", L"00000000"},
    {L".rsrc", L"00003000", L"00000100", L"00000800", L"00000200", L"00000000"},
};

// Typed whole into the name box, and the way a user browses: the folder first, so that
// the dialog lists it and composes the path from it and the bare name.
TEST_F(PathTest, ChineseNameInAChineseFolderOpensAndShowsItsPathWhole) {
  const std::wstring folder = MakeFolder(OwnFolder() + kFolder);
  const std::wstring path = PlaceFile(folder + kName);

  OpenThroughDialog(path);
  ExpectSummaryOf(path);

  SetWindowTextW(main_, L"changed");
  ExpectDialog(
      [&](HWND dialog) {
        ChoosePath(dialog, folder);
        ASSERT_TRUE(IsWindow(dialog)) << "a folder is entered, not chosen";
        ChoosePath(dialog, kName);
      },
      AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);
  ExpectSummaryOf(path);

  RunChild(IDC_MAIN_SECTIONS, [](HWND viewer) {
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_SECTION_LIST)), kSummarySections);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// A path of `length` code units: this process's folder, a Chinese folder, a folder of
// padding and a Chinese file name, with none of the parts past the file system's limit.
std::wstring PathOfLength(const std::wstring& own, size_t length) {
  const std::wstring chinese = own + kFolder + L"\\";
  const std::wstring name = kName;
  const size_t padding = length - chinese.size() - name.size() - 1;
  return chinese + std::wstring(padding, L'x') + L"\\" + name;
}

TEST_F(PathTest, PathOfTheLongestLengthIsShownWholeAndALongerOneNeverReachesTheProgram) {
  const std::wstring own = OwnFolder();
  ASSERT_LT(own.size() + 20, kLongestPath) << "the temporary folder leaves no room";
  MakeFolder(own + kFolder);
  const std::wstring longest = PathOfLength(own, kLongestPath);
  const std::wstring longer = PathOfLength(own, kLongestPath + 1);
  for (const std::wstring& path : {longest, longer}) {
    MakeFolder(path.substr(0, path.rfind(L'\\')));
  }
  PlaceFile(longest);
  PlaceFile(longer);
  ASSERT_EQ(longest.size(), kLongestPath);
  ASSERT_EQ(longer.size(), kLongestPath + 1);

  OpenThroughDialog(longest);
  ExpectSummaryOf(longest);

  // The dialog either returns without a path or refuses the path with a message of its
  // own and waits for another choice, and the user gives up.
  const HANDLE file = CurrentFile.Get();
  ClearMessageBoxes();
  HWND dialog_seen = nullptr;
  ExpectDialog(
      [&](HWND dialog) {
        dialog_seen = dialog;
        ChoosePath(dialog, longer);
        if (IsWindow(dialog)) CancelChoice(dialog);
      },
      AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);

  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + longest);
  EXPECT_EQ(CurrentPath, longest);
  EXPECT_EQ(CurrentFile.Get(), file);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  for (const MessageBoxRecord& box : MessageBoxes()) {
    EXPECT_EQ(box.owner, dialog_seen) << "the program itself says nothing: " << Narrow(box.text);
  }
}

}  // namespace
}  // namespace wintest
