// "eXe": the real open-file dialog, the open of the chosen file, the signature checks
// and the sixteen values of the header summary.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/win32_file_reader.h"
#include "res/resource.h"
#include "tests/support/loader_images.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace wintest {
namespace {

using orv::test::PeBuilder;
using OpenImageTest = WindowTest;

// Names each case of a value-parameterized suite after its `name` member, so a failure reads as
// Files/RejectedFileTest.WarnsAndEmptiesThePreviousSummary/OneByte. Names must be unique within a
// suite and hold only letters, digits and underscores, or gtest refuses them.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Also serves as a check that the handle is still open: a failed query gives UINT64_MAX, which no
// expected size equals, not even the 0 bytes of the EmptyFile case.
uint64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return UINT64_MAX;
  return static_cast<uint64_t>(size.QuadPart);
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT is not told the buffer's size, so an item may have at most 127 characters
    // before its zero.
    wchar_t text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

TEST_F(OpenImageTest, DialogChoiceShowsPathInTitleAndTheSixteenValues) {
  const std::wstring path = AddFile(SummaryImage());
  // The action has to be waiting before the command is sent: the dialog runs its modal loop inside
  // that call, and the harness closes at once a dialog that nobody expects. kLeave, because
  // ChoosePath ends the dialog itself with the open button.
  ExpectDialog(
      [&](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), main_);
        // 0x470 and 0x47C are the common dialog's own control numbers, cmb1 and cmb13 in dlgs.h,
        // not ones from the program's resources.
        HWND types = GetDlgItem(dialog, 0x470);
        EXPECT_EQ(ComboItems(types), (std::vector<std::wstring>{L"*.exe", L"*.dll", L"All Files"}));
        EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(ItemText(dialog, 0x47C), L"") << "the name box starts empty";
        ChoosePath(dialog, path);
      },
      AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);

  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  EXPECT_EQ(CurrentPath, path);
  EXPECT_EQ(CurrentImageBase, 0x00400000u);
  EXPECT_EQ(CurrentTimeStamp, 0x5F3E2A10u);
  ASSERT_TRUE(FileIsOpen());
  EXPECT_EQ(SizeOf(CurrentFile.Get()), SummaryImage().size());
}

TEST_F(OpenImageTest, CancelledDialogLeavesTheOpenFileAndTheSummary) {
  OpenImage(SummaryImage());
  const std::wstring title = WindowText(main_);
  const HANDLE file = CurrentFile.Get();

  ExpectDialog(CancelChoice, AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);

  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), title);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  EXPECT_EQ(CurrentFile.Get(), file);
  // An equal handle value does not prove that the file stayed open, since Windows may reuse the
  // value of a closed handle; the size query needs a live handle on a file of this length.
  EXPECT_EQ(SizeOf(CurrentFile.Get()), SummaryImage().size()) << "the file was closed";
}

TEST_F(OpenImageTest, CancelledDialogWithNoFileKeepsTheEmptyWindow) {
  ExpectDialog(CancelChoice, AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin");
  EXPECT_FALSE(FileIsOpen());
}

struct Rejected {
  const char* name;
  std::vector<uint8_t> bytes;
  const wchar_t* text;
};

// Takes the characters without a terminating zero, so "M" becomes a file of exactly one byte.
std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Overwrites just the four signature bytes that e_lfanew points at. The builder's MZ header stays,
// so the first check passes and the second one decides.
std::vector<uint8_t> WithNtSignature(uint32_t signature) {
  PeBuilder image;
  image.PutU32(image.Lfanew(), signature);
  return image.Bytes();
}

// The signature would lie at 0x1000 in a file of 0x100 bytes, 0xF00 bytes past its end, so reading
// it must fail cleanly and count as a missing PE. Resize comes last to fix the final length
// whatever the earlier calls did to it.
std::vector<uint8_t> LfanewPastTheEnd() {
  PeBuilder image(0x100);
  image.SetLfanew(0x1000);
  image.Resize(0x100);
  return image.Bytes();
}

const wchar_t kNoMz[] = L"该文件不是有效的PE文件！(找不到MZ)";
const wchar_t kNoPe[] = L"该文件不是有效的PE文件！(找不到PE)";

// Called while gtest registers the tests inside InitGoogleTest, before main installs the hooks and
// before any window exists, so it may build bytes but not touch the harness or the program.
std::vector<Rejected> RejectedFiles() {
  return {
      {"TextFile", Text("just some text\r\n"), kNoMz},
      {"EmptyFile", {}, kNoMz},
      {"OneByte", Text("M"), kNoMz},
      {"LowerCaseMz", Text("mz and more bytes"), kNoMz},
      {"MzWithoutPe", WithNtSignature(0), kNoPe},
      {"PeFollowedByOtherBytes", WithNtSignature(0x01004550), kNoPe},
      {"LfanewPastTheEnd", LfanewPastTheEnd(), kNoPe},
  };
}

class RejectedFileTest : public WindowTest, public ::testing::WithParamInterface<Rejected> {};

// A rejected file stays open and current with its path in the title, and no field keeps
// the previous image's value under its name.
TEST_P(RejectedFileTest, WarnsAndEmptiesThePreviousSummary) {
  OpenImage(SummaryImage());
  // Drops whatever the first open recorded, so the count below belongs to the rejected file alone.
  ClearMessageBoxes();
  const std::wstring path = OpenImage(GetParam().bytes);

  ASSERT_EQ(MessageBoxes().size(), 1u);
  // A reference into the harness's own list: no message box may open and no clearing may happen
  // while it is in use. The ASSERT above keeps the index valid.
  const MessageBoxRecord& box = MessageBoxes()[0];
  EXPECT_EQ(box.text, GetParam().text);
  EXPECT_EQ(box.caption, L"提示信息");
  EXPECT_EQ(box.icon, BoxIcon::kWarning);
  EXPECT_EQ(box.owner, main_);
  EXPECT_EQ(box.buttons, 1);
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(FieldTexts(), std::vector<std::wstring>(16));
  EXPECT_EQ(CurrentImageBase, 0u);
  EXPECT_EQ(CurrentTimeStamp, 0u);
  ASSERT_TRUE(FileIsOpen());
  EXPECT_EQ(SizeOf(CurrentFile.Get()), GetParam().bytes.size()) << "the rejected file is current";
}

INSTANTIATE_TEST_SUITE_P(Files, RejectedFileTest, ::testing::ValuesIn(RejectedFiles()),
                         CaseName<Rejected>);

TEST_F(OpenImageTest, FileThatCannotBeReadGivesTheOpenFailureAndAnEmptySummary) {
  OpenImage(SummaryImage());
  ClearMessageBoxes();
  const std::wstring locked = AddFile(SummaryImage());
  // Share mode 0 denies every other open for reading while this handle lives, so the program's
  // open meets a sharing violation. The holder must therefore stay open until OpenThroughDialog
  // returns.
  HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  OpenThroughDialog(locked);
  CloseHandle(holder);

  // The reason is the system's own text, which depends on the language of Windows, so it is looked
  // up here instead of written out.
  ExpectOpenFailureOf(locked, ToWide(SystemErrorText(ERROR_SHARING_VIOLATION)));
}

struct Unwritable {
  const char* name;
  bool read_only_attribute;
  bool held_by_reader;
};

class UnwritableFileTest : public WindowTest, public ::testing::WithParamInterface<Unwritable> {};

// The program only reads: a file that may not be written is shown like any other.
TEST_P(UnwritableFileTest, OpensAndShowsTheSummary) {
  const std::wstring path = AddFile(SummaryImage());
  if (GetParam().read_only_attribute) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  HANDLE holder = INVALID_HANDLE_VALUE;
  if (GetParam().held_by_reader) {
    // As a running program holds its own image: reading shared, writing not.
    holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  }

  OpenThroughDialog(path);
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  EXPECT_TRUE(FileIsOpen());
}

INSTANTIATE_TEST_SUITE_P(Files, UnwritableFileTest,
                         ::testing::Values(Unwritable{"ReadOnlyAttribute", true, false},
                                           Unwritable{"HeldByAReader", false, true}),
                         CaseName<Unwritable>);

// Both images have the same bytes but lie in separate temporary files. An exclusive open of the
// first succeeds once no handle with read or write access is left on it.
TEST_F(OpenImageTest, OpeningAnotherFileClosesThePreviousOne) {
  const std::wstring first = OpenImage(SummaryImage());
  OpenImage(SummaryImage());
  HANDLE exclusive =
      CreateFileW(first.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << "the program still holds the first file";
  CloseHandle(exclusive);
}

TEST_F(OpenImageTest, ChoosingTheSameFileAgainShowsItsSummaryAfresh) {
  const std::wstring path = OpenImage(SummaryImage());
  // Marks the fields and the title with text that no image produces, so the expected values can
  // come only from a fresh fill, not from the first open.
  for (int id = IDC_FIELD_FIRST; id <= IDC_FIELD_LAST; ++id) SetDlgItemTextW(main_, id, L"typed");
  SetWindowTextW(main_, L"changed");

  OpenThroughDialog(path);

  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  ASSERT_TRUE(FileIsOpen());
  EXPECT_EQ(SizeOf(CurrentFile.Get()), SummaryImage().size());
}

// The notes after the sixteen values come from the image's directories, and each file
// shown afresh, or rejected, leaves none of the previous one's.
TEST_F(OpenImageTest, NotesTheRuntimeAndAHashStampAndClearsThemForTheNextFile) {
  PeBuilder dot_net_only = orv::test::LoaderImage(false);
  // A debug directory entry has 28 bytes with Type at offset 12, so this is the fourth entry's
  // Type, 84 + 12 = 96 bytes into the section's data. With 99 there the image keeps its .NET note
  // and loses the hash note.
  dot_net_only.PutU32(orv::test::kLoaderRdataOffset + 28 * 3 + 12, 99);  // the REPRO entry's Type
  // The order matters, as all steps share one window: files without notes follow files with both,
  // ".NET only" must clear the stamp note while keeping the runtime, and the rejected file at the
  // end must clear both.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* runtime;
    const wchar_t* stamp;
    size_t boxes;
  } steps[] = {
      {"PE32 with both", orv::test::LoaderImage(false).Bytes(), L".NET v4.0.30319",
       L"REPRO 哈希，不是时间", 0},
      {"no notes", SummaryImage(), L"", L"", 0},
      {"PE32+ with both", orv::test::LoaderImage(true).Bytes(), L".NET v4.0.30319",
       L"REPRO 哈希，不是时间", 0},
      {".NET only", dot_net_only.Bytes(), L".NET v4.0.30319", L"", 0},
      {"PE32+ with both again", orv::test::LoaderImage(true).Bytes(), L".NET v4.0.30319",
       L"REPRO 哈希，不是时间", 0},
      {"no MZ", std::vector<uint8_t>(512, 0x20), L"", L"", 1},
  };
  for (const auto& step : steps) {
    ClearMessageBoxes();
    OpenImage(step.bytes);
    EXPECT_EQ(MessageBoxes().size(), step.boxes) << step.name;
    EXPECT_EQ(ItemText(main_, IDC_NOTE_RUNTIME), step.runtime) << step.name;
    EXPECT_EQ(ItemText(main_, IDC_NOTE_TIME_STAMP), step.stamp) << step.name;
    // The flag is expected to be set exactly when the step has a stamp note.
    EXPECT_EQ(CurrentTimeStampIsHash, *step.stamp != L'\0') << step.name;
  }
}

// Only the PE32 layout is known: a PE32+ image passes both checks and its values are
// taken at the PE32 positions, so the 64-bit ImageBase splits over two fields.
}  // namespace
}  // namespace wintest
