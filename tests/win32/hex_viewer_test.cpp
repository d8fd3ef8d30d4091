// The hex view window on images the tests build: 转到 with each kind of address, the
// status line's structure at a table of offsets, the selection copied and saved, the
// opening at rows of the section, import and export tables, and a file of 4 GiB.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/file_map/byte_targets.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace wintest {
namespace {

using orv::test::PeBuilder;

// .text at RVA 0x1000 (file 0x400), .idata at 0x2000 (file 0x600) with one library's
// imports at its start and an export directory of two functions at 0x200 into it, then
// 0x200 bytes of overlay.
PeBuilder Image() {
  PeBuilder pe(0x400);
  pe.SetImageBase(0x10000000);
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  pe.AddSection(".idata", 0x400, 0x2000, 0x400, 0x600);
  pe.LayoutImports(1, 0, {{"KERNEL32.dll", {orv::test::ImportThunk::ByName(1, "ExitProcess")}}});
  pe.LayoutExports(1, 0x200, {"A.dll", 0, 1, {0x1000, 0x1010}, {}});
  pe.Resize(0xC00);
  return pe;
}

// A key as a user presses it on `window`, with Shift and Control held as asked.
void Press(HWND window, WORD key, bool shift = false, bool control = false) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE held[256];
  std::copy(std::begin(keys), std::end(keys), held);
  held[VK_SHIFT] = shift ? 0x80 : 0;
  held[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(held);
  SendMessageW(window, WM_KEYDOWN, key, 1);
  SendMessageW(window, WM_KEYUP, key, 0xC0000001);
  SetKeyboardState(keys);
}

void GoTo(HWND viewer, int kind, const wchar_t* typed) {
  SendMessageW(GetDlgItem(viewer, kind), BM_CLICK, 0, 0);
  SetDlgItemTextW(viewer, IDC_HEX_ADDRESS, typed);
  Command(viewer, IDC_HEX_GOTO);
}

int TopLine(HWND viewer) {
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_POS;
  GetScrollInfo(GetDlgItem(viewer, IDC_HEX_VIEW), SB_VERT, &bar);
  return bar.nPos;
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using HexViewerTest = WindowTest;

TEST_F(HexViewerTest, GoesToEveryKindOfAddressAndNamesTheStructureThatHoldsTheCaret) {
  // Without a file the window opens empty, and its keys and 转到 do nothing.
  RunChild(IDC_MAIN_HEX_VIEW, [&](HWND viewer) {
    Press(GetDlgItem(viewer, IDC_HEX_VIEW), VK_NEXT);
    GoTo(viewer, IDC_HEX_OFFSET_RADIO, L"10");
    EXPECT_EQ(ItemText(viewer, IDC_HEX_STATUS), L"");
    EXPECT_EQ(ItemText(viewer, IDC_HEX_SELECTION), L"");
  });
  EXPECT_TRUE(MessageBoxes().empty());
  const PeBuilder image = Image();
  const std::wstring path = OpenImage(image.Bytes());
  const std::wstring saved = OwnFolder() + L"选中.bin";
  RunChild(IDC_MAIN_HEX_VIEW, [&](HWND viewer) {
    HWND view = GetDlgItem(viewer, IDC_HEX_VIEW);
    EXPECT_EQ(WindowText(viewer), TitleOf(L"十六进制", path));
    EXPECT_EQ(GetFocus(), view);
    EXPECT_EQ(ItemText(viewer, IDC_HEX_STATUS),
              L"偏移 00000000  RVA 00000000  VA 10000000  IMAGE_DOS_HEADER  起始 00000000  大小 "
              L"00000040");
    Press(view, 'G', false, true);
    EXPECT_EQ(GetFocus(), GetDlgItem(viewer, IDC_HEX_ADDRESS));
    // Each kind of address, and what holds the byte it leads to.
    const struct {
      int kind;
      const wchar_t* typed;
      const wchar_t* status;
    } cases[] = {
        {IDC_HEX_OFFSET_RADIO, L"3c",
         L"偏移 0000003C  RVA 0000003C  VA 1000003C  IMAGE_DOS_HEADER  起始 00000000  大小 "
         L"00000040"},
        {IDC_HEX_OFFSET_RADIO, L"0x1F0",
         L"偏移 000001F0  RVA 000001F0  VA 100001F0  未使用  起始 000001C8  大小 00000238"},
        {IDC_HEX_RVA_RADIO, L"1010",
         L"偏移 00000410  RVA 00001010  VA 10001010  区段 .text  起始 00000400  大小 00000200"},
        {IDC_HEX_RVA_RADIO, L"2004",
         L"偏移 00000604  RVA 00002004  VA 10002004  导入表  起始 00000600  大小 00000028"},
        {IDC_HEX_VA_RADIO, L"10002204",
         L"偏移 00000804  RVA 00002204  VA 10002204  导出表  起始 00000800  大小 00000038"},
        {IDC_HEX_OFFSET_RADIO, L"BFF",
         L"偏移 00000BFF  RVA 无  VA 无  附加数据  起始 00000A00  大小 00000200"},
    };
    for (const auto& c : cases) {
      GoTo(viewer, c.kind, c.typed);
      EXPECT_EQ(ItemText(viewer, IDC_HEX_STATUS), c.status) << Narrow(c.typed);
      EXPECT_EQ(GetFocus(), view) << Narrow(c.typed);
    }
    EXPECT_TRUE(MessageBoxes().empty());
    // What leads nowhere: the calculator's notice, or a text that is no number; the caret
    // stays.
    GoTo(viewer, IDC_HEX_RVA_RADIO, L"9000");
    GoTo(viewer, IDC_HEX_OFFSET_RADIO, L"C00");
    GoTo(viewer, IDC_HEX_VA_RADIO, L"12g");
    ASSERT_EQ(MessageBoxes().size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(MessageBoxes()[i].text, L"地址超出范围了:-)");
      EXPECT_EQ(MessageBoxes()[i].owner, main_);
    }
    EXPECT_EQ(MessageBoxes()[2].text, L"数据格式错误！");
    EXPECT_EQ(MessageBoxes()[2].caption, L"警告");
    EXPECT_EQ(ItemText(viewer, IDC_HEX_STATUS), cases[std::size(cases) - 1].status);
    // Four bytes selected from the first, copied as hexadecimal text and saved as they are.
    Press(view, VK_HOME, false, true);
    for (int i = 0; i < 3; ++i) Press(view, VK_RIGHT, true);
    EXPECT_EQ(ItemText(viewer, IDC_HEX_SELECTION), L"选中  起始 00000000  大小 00000004 (4 字节)");
    Press(view, 'C', false, true);
    EXPECT_EQ(ClipboardText(), L"4D 5A 00 00");
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, saved); }, AfterAction::kLeave);
    Command(viewer, IDC_HEX_SAVE);
  });
  EXPECT_EQ(ReadAll(saved), std::vector<uint8_t>(image.Bytes().begin(), image.Bytes().begin() + 4));
  DeleteFileW(saved.c_str());
  EXPECT_EQ(MessageBoxes().size(), 3u);
}

// Opened from a row of another window, by a double-click, Enter or the row's menu, the
// window selects that row's structure and names it: a section's raw data (whose menu also
// offers its strings), a library's descriptor and thunk array and a function's thunk, an
// export's entry of the address table. A file of 4 GiB opens at its end, scrolls and jumps
// through it as any other.
TEST_F(HexViewerTest, OpensAtTheRowsOfOtherWindowsAndGoesThroughAFileOf4GiB) {
  const PeBuilder image = Image();
  const std::wstring path = OpenImage(image.Bytes());
  orv::MemoryReader reader(image.Bytes());
  orv::ImageContext context(reader);
  RunChild(IDC_MAIN_SECTIONS, [&](HWND sections) {
    HWND list = GetDlgItem(sections, IDC_SECTION_LIST);
    const std::optional<orv::ByteTarget> data = orv::SectionBytes(context, 1);
    ExpectHexViewAt(data);
    DoubleClickListRow(sections, IDC_SECTION_LIST, 1);
    ExpectHexViewAt(data);
    FocusListRow(list, 1);
    PressInDialog(sections, list, VK_RETURN);
    EXPECT_TRUE(IsOpen(sections)) << "Enter opens the row, not closes the window";
    ExpectHexViewAt(data);
    EXPECT_EQ(ChooseFromRowMenu(list, 1, L"在十六进制中查看(&H)"),
              (std::vector<std::wstring>{L"复制单元格(&C)", L"复制行(&R)", L"全选(&A)", L"",
                                         L"另存为(&S)...", L"", L"在十六进制中查看(&H)",
                                         L"查看字符串(&T)"}));
    ExpectDialog(
        [&](HWND strings) { EXPECT_EQ(WindowText(strings), TitleOf(L"字符串 .idata", path)); });
    ChooseFromRowMenu(list, 1, L"查看字符串(&T)");
  });
  RunChild(IDC_MAIN_IMPORTS, [&](HWND imports) {
    HWND upper = GetDlgItem(imports, IDC_IMPORT_UPPER_LIST);
    HWND lower = GetDlgItem(imports, IDC_IMPORT_LOWER_LIST);
    ExpectHexViewAt(orv::ImportDescriptorBytes(context, 0));
    DoubleClickListRow(imports, IDC_IMPORT_UPPER_LIST, 0);
    const std::optional<orv::ByteTarget> thunks = orv::ImportThunkArrayBytes(context, 0);
    ExpectHexViewAt(thunks);
    ChooseFromRowMenu(upper, 0, L"在十六进制中查看 thunk 数组(&T)");
    // A function's row, after the click that lists them: its thunk.
    ClickListRow(imports, IDC_IMPORT_UPPER_LIST, 0);
    ASSERT_EQ(ListCell(lower, 0, 4), L"ExitProcess");
    ASSERT_TRUE(thunks);
    ExpectHexViewAt(orv::ByteTarget{thunks->offset, 4, u"thunk ExitProcess"});
    FocusListRow(lower, 0);
    PressInDialog(imports, lower, VK_RETURN);
  });
  RunChild(IDC_MAIN_EXPORTS, [&](HWND exports) {
    // Sorted the other way, the first row shown is the second entry.
    HWND list = GetDlgItem(exports, IDC_EXPORT_LIST);
    ClickColumnHeader(list, 0);
    ClickColumnHeader(list, 0);
    ExpectHexViewAt(orv::ExportAddressBytes(context, 1));
    DoubleClickListRow(exports, IDC_EXPORT_LIST, 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());

  // The image followed by zeros up to 4 GiB, which the file system keeps sparse.
  const std::wstring large = OwnFolder() + L"large.bin";
  files_.push_back(std::make_unique<TempFile>(large, image.Bytes()));
  {
    UniqueHandle file(CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid());
    LARGE_INTEGER end;
    end.QuadPart = int64_t{1} << 32;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  OpenThroughDialog(large);
  RunChild(IDC_MAIN_HEX_VIEW, [&](HWND viewer) {
    HWND view = GetDlgItem(viewer, IDC_HEX_VIEW);
    Press(view, VK_END, false, true);
    EXPECT_EQ(ItemText(viewer, IDC_HEX_STATUS),
              L"偏移 FFFFFFFF  RVA 无  VA 无  附加数据  起始 00000A00  大小 FFFFF600");
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    GetScrollInfo(view, SB_VERT, &bar);
    EXPECT_EQ(bar.nPos + static_cast<int>(bar.nPage), 0x10000000) << "the last page shows";
    // Back to the start, to the middle and a page on, and to the image's headers.
    Press(view, VK_HOME, false, true);
    EXPECT_EQ(TopLine(viewer), 0);
    GoTo(viewer, IDC_HEX_OFFSET_RADIO, L"80000000");
    EXPECT_EQ(TopLine(viewer), 0x8000000);
    Press(view, VK_NEXT);
    EXPECT_GT(TopLine(viewer), 0x8000000);
    GoTo(viewer, IDC_HEX_RVA_RADIO, L"1000");
    EXPECT_EQ(
        ItemText(viewer, IDC_HEX_STATUS),
        L"偏移 00000400  RVA 00001000  VA 10001000  区段 .text  起始 00000400  大小 00000200");
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace wintest
