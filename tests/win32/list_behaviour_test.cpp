// What every list does, through the real windows: sorting by a click on a header, the
// filter box, copying in the order shown, the context menu, the tooltip of a cut cell,
// saving each form (the JSON as the dump writes the table's rows) and a save that fails;
// and the windows without a list that keep their fixed frames. Each window's own tests
// size it and, where a click acts on a row, sort and filter before the click.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "image/file_reader.h"
#include "image/pe_format.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/list_view.h"

namespace wintest {
namespace {

using orv::test::ExportName;
using orv::test::ExportSpec;
using orv::test::PeBuilder;
using ListBehaviourTest = WindowTest;
using Cells = std::vector<std::wstring>;

// Wider than any column grows: its cell shows whole only in the tooltip.
const std::string kLongName(255, 'A');
const std::wstring kWideLongName(kLongName.begin(), kLongName.end());

// Five functions: RVAs that tie, names of either case (one with a comma and a quote, for
// CSV), one wider than a column grows, and one exported by ordinal only.
//   0001 00001030 be,"ta    0002 00001010 Alpha    0003 00001030 gamma
//   0004 00001020 AAA...    0005 00001010 序号导出
std::vector<uint8_t> ExportImage() {
  PeBuilder image;
  image.AddSection(".edata", 0x800, 0x1000, 0x800, 0x400);
  ExportSpec spec;
  spec.dll_name = "lists.dll";
  spec.functions = {0x1030, 0x1010, 0x1030, 0x1020, 0x1010};
  spec.names = {ExportName{"be,\"ta", 0}, ExportName{"Alpha", 1}, ExportName{"gamma", 2},
                ExportName{kLongName, 3}};
  image.LayoutExports(0, 0x100, spec);
  image.Resize(0xC00);
  return image.Bytes();
}

Cells ColumnOf(HWND list, int column) {
  Cells cells;
  for (int row = 0; row < ListRowCount(list); ++row) cells.push_back(ListCell(list, row, column));
  return cells;
}

// Chooses the context menu's entry `key` (its underlined letter) for the cell.
void ChooseFromCellMenu(HWND list, int row, int column, wchar_t key) {
  // The menu's own loop takes the key from the queue once the menu is open.
  PostMessageW(list, WM_CHAR, key, 1);
  const POINT point = CellPoint(list, row, column);
  SendMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(point.x, point.y));
}

// Sorts each kind of column both ways, filters, copies and shows the cut cell, and leaves
// the list sorted by name, ascending, unfiltered.
void SortFilterAndCopy(HWND viewer) {
  {
    HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
    HWND box = GetDlgItem(viewer, FilterBoxId(IDC_EXPORT_LIST));
    HWND count = GetDlgItem(viewer, RowCountId(IDC_EXPORT_LIST));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(count), L"5 / 5 行");

    // Text ignoring case, both ways; the header shows the direction.
    const Cells ascending = {kWideLongName, L"Alpha", L"be,\"ta", L"gamma", L"序号导出"};
    ClickColumnHeader(list, 3);
    EXPECT_EQ(ColumnOf(list, 3), ascending);
    EXPECT_EQ(ListColumns(list)[3].header, L"函数名 ▲");
    ClickColumnHeader(list, 3);
    EXPECT_EQ(ColumnOf(list, 3), Cells(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(ListColumns(list)[3].header, L"函数名 ▼");
    // Hexadecimal by value, stably: equal RVAs keep the names' order.
    ClickColumnHeader(list, 1);
    EXPECT_EQ(ColumnOf(list, 0), (Cells{L"0005", L"0002", L"0004", L"0003", L"0001"}));
    EXPECT_EQ(ListColumns(list)[3].header, L"函数名") << "the arrow moves to the column sorted";
    EXPECT_EQ(ListColumns(list)[1].header, L"RVA ▲");
    ClickColumnHeader(list, 1);
    EXPECT_EQ(ColumnOf(list, 0), (Cells{L"0003", L"0001", L"0004", L"0005", L"0002"}));
    ClickColumnHeader(list, 0);
    ClickColumnHeader(list, 0);
    EXPECT_EQ(ColumnOf(list, 0), (Cells{L"0005", L"0004", L"0003", L"0002", L"0001"}));

    // Ctrl+F goes to the filter box; what it holds filters within the sort, ignoring case.
    SetFocus(list);
    PressWithControl(list, 'F');
    EXPECT_EQ(GetFocus(), box);
    TypeInto(box, L"AL");
    EXPECT_EQ(ColumnOf(list, 3), (Cells{L"Alpha"}));
    EXPECT_EQ(WindowText(count), L"1 / 5 行");
    Press(box, VK_ESCAPE);
    EXPECT_EQ(WindowText(box), L"");
    EXPECT_EQ(WindowText(count), L"5 / 5 行");
    TypeInto(box, L"序号");
    EXPECT_EQ(ColumnOf(list, 0), (Cells{L"0005"}));
    Press(box, VK_ESCAPE);
    TypeInto(box, L"a");
    EXPECT_EQ(ColumnOf(list, 3), (Cells{kWideLongName, L"gamma", L"Alpha", L"be,\"ta"}));
    ClickColumnHeader(list, 3);
    EXPECT_EQ(ColumnOf(list, 3), (Cells{kWideLongName, L"Alpha", L"be,\"ta", L"gamma"}))
        << "a sort keeps the filter";
    TypeInto(box, L"m");
    EXPECT_EQ(ColumnOf(list, 3), (Cells{L"gamma"}));
    Press(list, VK_ESCAPE);
    EXPECT_EQ(WindowText(count), L"5 / 5 行") << "Esc in the list clears the filter too";

    // Ctrl+C copies the rows in the order shown.
    PressWithControl(list, 'A');
    PressWithControl(list, 'C');
    std::wstring copied = L"序号\tRVA\t偏移\t函数名\r\n";
    for (int row = 0; row < ListRowCount(list); ++row) {
      copied += ListCell(list, row, 0) + L"\t" + ListCell(list, row, 1) + L"\t" +
                ListCell(list, row, 2) + L"\t" + ListCell(list, row, 3) + L"\r\n";
    }
    EXPECT_EQ(ListCell(list, 1, 3), L"Alpha");
    EXPECT_EQ(ClipboardText(), copied);

    // The context menu copies the cell under the click alone.
    ChooseFromCellMenu(list, 1, 3, L'c');
    EXPECT_EQ(ClipboardText(), L"Alpha");
    ChooseFromCellMenu(list, 4, 0, L'c');
    EXPECT_EQ(ClipboardText(), L"0005");

    // The long name is wider than a column grows: the tooltip shows it whole, and only it.
    EXPECT_LT(ListColumns(list)[3].width,
              SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                           reinterpret_cast<LPARAM>(kWideLongName.c_str())));
    EXPECT_EQ(TipAt(list, 0, 3), kWideLongName);
    EXPECT_EQ(TipAt(list, 1, 3), L"");
    EXPECT_EQ(TipAt(list, 0, 1), L"");
  }
}

// The rows of table `key` in the dump's JSON of `bytes`: the text of its "rows" array.
std::string DumpedRows(const std::vector<uint8_t>& bytes, const char* key) {
  orv::MemoryReader reader(bytes);
  orv::DumpOptions options;
  options.tables = orv::TableSet();
  options.tables.Add(*orv::TableOfKey(key));
  options.json = true;
  std::ostringstream out, err;
  orv::DumpImage(reader, "lists.dll", options, out, err);
  const std::string line = out.str();
  size_t at = line.find("\"rows\":");
  if (at == std::string::npos) return "(no rows)";
  at += 7;
  int depth = 0;
  bool quoted = false;
  for (size_t i = at; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\') ++i;
      quoted = c != '"';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == ']') {
      depth += c == '[' ? 1 : -1;
      if (depth == 0) return line.substr(at, i + 1 - at);
    }
  }
  return "(cut)";
}

void SaveAs(HWND list, const std::wstring& path) {
  ExpectDialog([path](HWND dialog) { ChoosePath(dialog, path); }, AfterAction::kLeave);
  PressWithControl(list, 'S');
}

// One process for all of it: each costs a second under the emulator.
TEST_F(ListBehaviourTest, SortsFiltersCopiesAndSavesTheRowsShown) {
  const std::vector<uint8_t> image = ExportImage();
  OpenImage(image);
  const std::wstring folder = OwnFolder();
  const std::wstring json = folder + L"输出表.json", tsv = folder + L"输出表.tsv",
                     csv = folder + L"输出表.csv";
  // A file that may not be replaced, held open by another program: the rows are written,
  // and then cannot take its name. (Under Wine no folder refuses the root user a write,
  // and the kernel's, /proc and /sys, the save dialog refuses itself.)
  const std::wstring refused = folder + L"打开的.tsv";
  for (const std::wstring& path : {json, tsv, csv, refused}) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  TempFile kept(refused, {'o', 'l', 'd'});
  HANDLE held = CreateFileW(refused.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  RunChild(IDC_MAIN_EXPORTS, [&](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
    // The listing's order: as the dump gives the rows.
    SaveAs(list, json);
    SortFilterAndCopy(viewer);
    // By name, descending, with an "a": through Ctrl+S and through the menu.
    ClickColumnHeader(list, 3);
    TypeInto(GetDlgItem(viewer, FilterBoxId(IDC_EXPORT_LIST)), L"a");
    SaveAs(list, tsv);
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, csv); }, AfterAction::kLeave);
    ChooseFromCellMenu(list, 0, 0, L's');
    // The file held open: the dialog asks whether to replace it, then the save says it
    // cannot.
    SaveAs(list, refused);
  });
  EXPECT_EQ(ReadFileBytes(json), DumpedRows(image, "exports") + "\n");
  const std::string bom = "\xEF\xBB\xBF", name = u8"序号\tRVA\t偏移\t函数名\r\n";
  EXPECT_EQ(ReadFileBytes(tsv), bom + name +
                                    "0003\t00001030\t00000430\tgamma\r\n"
                                    "0001\t00001030\t00000430\tbe,\"ta\r\n"
                                    "0002\t00001010\t00000410\tAlpha\r\n"
                                    "0004\t00001020\t00000420\t" +
                                    kLongName + "\r\n");
  EXPECT_EQ(ReadFileBytes(csv), bom +
                                    u8"序号,RVA,偏移,函数名\r\n"
                                    "0003,00001030,00000430,gamma\r\n"
                                    "0001,00001030,00000430,\"be,\"\"ta\"\r\n"
                                    "0002,00001010,00000410,Alpha\r\n"
                                    "0004,00001020,00000420," +
                                    kLongName + "\r\n");
  CloseHandle(held);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  const MessageBoxRecord& failure = MessageBoxes()[1];
  EXPECT_EQ(failure.text.rfind(L"无法写入选定的文件！(", 0), 0u) << Narrow(failure.text);
  EXPECT_EQ(failure.icon, BoxIcon::kWarning);
  EXPECT_EQ(ReadFileBytes(refused), "old") << "the file is as it was";
  // Nothing is left under a temporary name beside the files either.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"打开的.tsv", L"输出表.csv",
                                                        L"输出表.json", L"输出表.tsv"}));
  for (const std::wstring& path : {json, tsv, csv}) DeleteFileW(path.c_str());

  // The windows without a list keep their fixed frames, as their templates say (the
  // others' sizing is tried with each window's own tests).
  for (int dialog : {IDD_MAIN, IDD_ADDRESS_CALCULATOR, IDD_TIME_STAMP, IDD_ABOUT}) {
    HRSRC found_template = FindResourceW(nullptr, MAKEINTRESOURCEW(dialog), RT_DIALOG);
    ASSERT_NE(found_template, nullptr) << dialog;
    // An extended template: its version and signature, its help id and extended style,
    // then its style.
    const auto* words =
        static_cast<const DWORD*>(LockResource(LoadResource(nullptr, found_template)));
    EXPECT_FALSE(words[3] & (WS_THICKFRAME | WS_MAXIMIZEBOX)) << dialog;
  }
}

}  // namespace
}  // namespace wintest
