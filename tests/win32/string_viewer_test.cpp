// The strings window through its button and through a section: it fills in the background
// with the very rows of the listing, a new minimum length and the Unicode forms scan
// again, a section's window lists that section's strings, and closing while it fills
// stops the scan. One test, for each start of the emulator is slow.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/cell_table.h"
#include "listings/strings/strings_listing.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/list_view.h"
#include "viewers/string_viewer.h"

namespace wintest {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// The rows of the listing over `bytes`.
Rows Listed(const std::vector<uint8_t>& bytes, const orv::StringOptions& options) {
  orv::MemoryReader reader(bytes);
  orv::ImageContext image(reader);
  orv::test::RecordingSink sink;
  orv::ListStrings(image, options, sink);
  Rows rows;
  for (const auto& row : sink.rows) {
    rows.emplace_back();
    for (const auto& cell : row) rows.back().emplace_back(cell.begin(), cell.end());
  }
  return rows;
}

bool ScanDone(HWND viewer) {
  return ItemText(viewer, IDC_STRING_STATUS).rfind(L"共", 0) == 0;
}

// Runs the window's messages, as its modal loop would, until `done` says so.
template <typename Done>
bool RunUntil(Done&& done) {
  for (int turn = 0; turn < 3000 && !done(); ++turn) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  return done();
}

void WaitForScan(HWND viewer) {
  ASSERT_TRUE(RunUntil([viewer] { return ScanDone(viewer); }))
      << Narrow(ItemText(viewer, IDC_STRING_STATUS));
}

// After a control's change: until a new scan has begun, then until it is done.
void WaitForNewScan(HWND viewer) {
  ASSERT_TRUE(RunUntil([viewer] { return !ScanDone(viewer); }));
  WaitForScan(viewer);
}

void PutUtf16(orv::test::PeBuilder& image, size_t offset, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    image.PutU16(offset + 2 * i, static_cast<uint16_t>(text[i]));
}

orv::test::PeBuilder StringsImage() {
  orv::test::PeBuilder image(0x1000);
  image.AddSection(".text", 0x400, 0x1000, 0x400, 0x400);
  image.AddSection(".data", 0x800, 0x2000, 0x800, 0x800);
  image.PutString(0x410, "code strings");
  image.PutString(0x430, "short");
  image.PutString(0x820, "data strings in the second section");
  PutUtf16(image, 0x900, u"wide ASCII text");
  PutUtf16(image, 0x940, u"打开文件失败");
  return image;
}

using StringViewerTest = WindowTest;

TEST_F(StringViewerTest, FillsInTheBackgroundScansAgainAndStopsWhenClosed) {
  // The button heads a third column of 查看选项, as wide as the others, inside the group.
  RECT ok{}, imports{}, button{}, client{};
  GetWindowRect(GetDlgItem(main_, IDC_MAIN_OK), &ok);
  GetWindowRect(GetDlgItem(main_, IDC_MAIN_IMPORTS), &imports);
  GetWindowRect(GetDlgItem(main_, IDC_MAIN_STRINGS), &button);
  EXPECT_EQ(button.top, ok.top);
  EXPECT_GT(button.left, imports.right);
  EXPECT_EQ(button.right - button.left, ok.right - ok.left);
  GetClientRect(main_, &client);
  POINT corner{button.right, button.bottom};
  ScreenToClient(main_, &corner);
  EXPECT_LT(corner.x, client.right);

  const orv::test::PeBuilder image = StringsImage();
  const std::wstring path = OpenImage(image.Bytes());
  orv::StringOptions options;
  RunChild(IDC_MAIN_STRINGS, [&](HWND viewer) {
    EXPECT_EQ(WindowText(viewer), TitleOf(L"字符串", path));
    EXPECT_EQ(ItemText(viewer, IDC_STRING_MIN_LENGTH), L"4");
    WaitForScan(viewer);
    HWND list = GetDlgItem(viewer, IDC_STRING_LIST);
    EXPECT_EQ(ListRows(list), Listed(image.Bytes(), options));
    EXPECT_EQ(ItemText(viewer, IDC_STRING_STATUS),
              L"共 " + std::to_wstring(ListRowCount(list)) + L" 个字符串");

    // Resized, the list takes the room; the opening size is the smallest.
    RECT frame{}, before{}, after{};
    GetWindowRect(viewer, &frame);
    GetWindowRect(list, &before);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(viewer, nullptr, 0, 0, width + 200, height + 100, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(list, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 200);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 100);
    SetWindowPos(viewer, nullptr, 0, 0, width / 2, height / 2, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(viewer, &after);
    EXPECT_EQ(after.right - after.left, width);
    EXPECT_EQ(after.bottom - after.top, height);

    // A longer minimum, typed: the scan starts again once the typing pauses.
    SetDlgItemTextW(viewer, IDC_STRING_MIN_LENGTH, L"13");
    options.rule.min_length = 13;
    WaitForNewScan(viewer);
    EXPECT_EQ(ListRows(list), Listed(image.Bytes(), options));
    bool data = false;
    for (const auto& row : ListRows(list)) {
      EXPECT_GE(std::stoi(row[4]), 13);
      data = data || row[5] == L"data strings in the second section";
    }
    EXPECT_TRUE(data);

    // The Unicode forms, at once, and the length back to 4.
    SetDlgItemTextW(viewer, IDC_STRING_MIN_LENGTH, L"4");
    WaitForNewScan(viewer);
    SendMessageW(GetDlgItem(viewer, IDC_STRING_UTF16_UNICODE), BM_CLICK, 0, 0);
    options.rule.min_length = 4;
    options.rule.utf16_unicode = true;
    WaitForScan(viewer);
    const Rows unicode = ListRows(list);
    EXPECT_EQ(unicode, Listed(image.Bytes(), options));
    int chinese = -1;
    for (size_t row = 0; row < unicode.size(); ++row) {
      if (unicode[row][5] == L"打开文件失败") chinese = static_cast<int>(row);
    }
    ASSERT_GE(chinese, 0);

    // A double-click on a row opens the hex view at its bytes: six characters of two.
    const orv::ByteTarget bytes{0x940, 12, u"字符串"};
    ExpectDialog([&](HWND hex) {
      EXPECT_EQ(WindowText(hex), TitleOf(L"十六进制", path));
      EXPECT_EQ(ItemText(hex, IDC_HEX_SELECTION), SelectionOf(bytes));
    });
    DoubleClickListRow(viewer, IDC_STRING_LIST, chinese);

    // The list sorts, filters and saves as every list does; Enter on the row the filter
    // leaves, and its menu, open it as the double-click does.
    ClickColumnHeader(list, 4);
    ClickColumnHeader(list, 4);
    EXPECT_EQ(ListCell(list, 0, 5), L"data strings in the second section") << "the longest";
    TypeInto(GetDlgItem(viewer, FilterBoxId(IDC_STRING_LIST)), L"打开");
    ASSERT_EQ(ListRowCount(list), 1);
    ExpectHexViewAt(bytes);
    FocusListRow(list, 0);
    PressInDialog(viewer, list, VK_RETURN);
    ExpectHexViewAt(bytes);
    ChooseFromRowMenu(list, 0, L"在十六进制中查看(&H)");
    const std::wstring saved = OwnFolder() + L"strings.csv";
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, saved); }, AfterAction::kLeave);
    PressWithControl(list, 'S');
    // The headers without the sort's arrow, then the row shown.
    std::wstring csv = L"文件偏移,RVA,位置,编码,长度,字符串\r\n";
    const std::vector<std::wstring> row = ListRows(list)[0];
    for (size_t i = 0; i < row.size(); ++i) csv += (i == 0 ? L"" : L",") + row[i];
    EXPECT_EQ(ReadFileBytes(saved), "\xEF\xBB\xBF" + Narrow(csv + L"\r\n"));
    DeleteFileW(saved.c_str());
  });

  // A section's strings, as its row opens them: its raw data alone.
  ExpectDialog([&](HWND viewer) {
    EXPECT_EQ(WindowText(viewer), TitleOf(L"字符串 .data", path));
    WaitForScan(viewer);
    orv::StringOptions data;
    data.begin = 0x800;
    data.end = 0x1000;
    const Rows rows = ListRows(GetDlgItem(viewer, IDC_STRING_LIST));
    EXPECT_EQ(rows, Listed(image.Bytes(), data));
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) EXPECT_EQ(row[2], L".data");
  });
  ShowSectionStrings(main_, 1);
  EXPECT_TRUE(MessageBoxes().empty());

  // A file of a million strings and more: closed as it fills, the window ends at once,
  // says nothing, and the next window scans the file whole.
  orv::test::PeBuilder large(17 << 20);
  for (size_t offset = 0x1000; offset + 16 <= large.Bytes().size(); offset += 16)
    large.PutString(offset, "a string of 15.");
  OpenImage(large.Bytes());
  RunChild(IDC_MAIN_STRINGS, [&](HWND viewer) { EXPECT_FALSE(ScanDone(viewer)); });
  EXPECT_TRUE(MessageBoxes().empty());
  RunChild(IDC_MAIN_STRINGS, [&](HWND viewer) {
    WaitForScan(viewer);
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_STRING_LIST)),
              static_cast<int>(orv::kMaxWindowRows));
  });
  // The row bound's notice, once the rows show.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"表项过多，只列出前 1000000 项");
}

}  // namespace
}  // namespace wintest
