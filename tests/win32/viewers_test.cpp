// The three table viewers on images the tests build: their columns, rows and fields
// as the lists show them, the import viewer's clicks, and the out-of-range notice,
// shown once per fill however many translations fail in it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/pe_format.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/list_view.h"

namespace wintest {
namespace {

using orv::test::ExportName;
using orv::test::ExportSpec;
using orv::test::ImportLibrary;
using orv::test::ImportThunk;
using orv::test::PeBuilder;
using Rows = std::vector<std::vector<std::wstring>>;

// Pads with zeros to eight upper-case digits, the full width of a 32-bit value, as the viewers'
// cells show addresses and sizes.
std::wstring Hex8(uint32_t value) {
  wchar_t text[16];
  swprintf(text, 16, L"%08X", value);
  return text;
}

// Four is a minimum width and not a cut: a value above FFFF is printed with all its digits.
std::wstring Hex4(uint32_t value) {
  wchar_t text[16];
  swprintf(text, 16, L"%04X", value);
  return text;
}

struct ColumnCase {
  const wchar_t* header;
  int width;
};

// A report list: the template's styles, the extended styles, and its columns, all
// left-aligned, in order.
void ExpectReportList(HWND list, const std::vector<ColumnCase>& columns) {
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ClassName(list), L"SysListView32");
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  // The view type is a two-bit number and not a set of flags, so it is masked out and compared.
  // Testing the LVS_REPORT bit alone would also accept LVS_LIST, which contains it.
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(style & LVS_SINGLESEL);
  // Masked to the two styles of interest, so further extended styles on the list do no harm.
  EXPECT_EQ(ListExtendedStyle(list) & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  const std::vector<Column> actual = ListColumns(list);
  // Has to hold before the loop, which indexes `actual` by the length of `columns`.
  ASSERT_EQ(actual.size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(actual[i].header, columns[i].header) << i;
    EXPECT_EQ(actual[i].width, columns[i].width) << i;
    EXPECT_EQ(actual[i].format, LVCFMT_LEFT) << i;
  }
}

// Expects exactly `fills` recorded boxes, all of them the out-of-range notice. The records pile up
// until ClearMessageBoxes, so a test passes the running total since then. The owner must be the
// main window even though a viewer's listing caused the box.
void ExpectOneOutOfRangeNoticePer(int fills, HWND main) {
  ASSERT_EQ(static_cast<int>(MessageBoxes().size()), fills);
  for (const MessageBoxRecord& box : MessageBoxes()) {
    EXPECT_EQ(box.text, L"地址超出范围了:-)");
    EXPECT_EQ(box.caption, L"提示信息");
    EXPECT_EQ(box.icon, BoxIcon::kError);
    EXPECT_EQ(box.owner, main);
  }
}

// Address comes before size in both pairs, the reverse of the order in which AddSection takes
// them.
const std::vector<ColumnCase> kSectionColumns = {{L"名称", 75},    {L"VOffset", 75}, {L"VSize", 75},
                                                 {L"ROffset", 75}, {L"RSize", 75},   {L"标志", 75}};
const std::vector<ColumnCase> kUpperColumns = {
    {L"DllName", 100},       {L"OriginalFirstThunk", 100},
    {L"TimeDateStamp", 100}, {L"ForwarderChain", 100},
    {L"Name", 75},           {L"FirstThunk", 75}};
const std::vector<ColumnCase> kLowerColumns = {{L"Thunk RVA", 90},
                                               {L"Thunk Offset", 90},
                                               {L"Thunk Value", 90},
                                               {L"Hint", 90},
                                               {L"Function", 190}};
const std::vector<ColumnCase> kExportColumns = {
    {L"序号", 100}, {L"RVA", 100}, {L"偏移", 100}, {L"函数名", 275}};
// Control ids in the order of the expected values in the directory test, which pairs the two by
// index. They are not sorted: 1051 takes the DLL name, right after the name's RVA, and 1052 the
// RVA of the name table.
const int kExportFields[] = {1043, 1044, 1045, 1046, 1051, 1047, 1048, 1049, 1052, 1050};

using ViewerTest = WindowTest;

// ---- Section table viewer ----

TEST_F(ViewerTest, SectionViewerWithNoFileShowsItsColumnsOnly) {
  RunChild(IDC_MAIN_SECTIONS, [](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_SECTION_LIST);
    ExpectReportList(list, kSectionColumns);
    EXPECT_EQ(ListRowCount(list), 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Covers the ways a name can fill its eight bytes, and shows that a section gets its row whatever
// its name or sizes are.
TEST_F(ViewerTest, SectionViewerListsEachHeaderWithItsNameWidenedByteByByte) {
  PeBuilder image;
  image.AddSection(".text", 0x234, 0x1000, 0x400, 0x400, 0x60000020);
  // Eight characters leave no room for a terminator, so reading the name must stop at the field's
  // length.
  image.AddSection("ABCDEFGH", 0x10, 0x2000, 0x200, 0x800, 0xC0000040);
  // The name ends at the first zero byte, and what follows it is dropped. The numbers 1 to 5 are
  // all different, so a swapped pair shows: they must appear as 2, 1, 4, 3, 5.
  image.AddSection(std::string("ab\0cdefg", 8), 1, 2, 3, 4, 5);
  // Byte E9 must become U+00E9 whatever the system's code page is, which a conversion through that
  // code page would not guarantee.
  image.AddSection("\xE9t\xE9", 0xFFFFFFFF, 0, 0, 0, 0);
  image.AddSection(std::string(8, '\0'), 0, 0x5000, 0, 0, 0);
  OpenImage(image.Bytes());

  RunChild(IDC_MAIN_SECTIONS, [](HWND viewer) {
    const Rows expected = {
        {L".text", L"00001000", L"00000234", L"00000400", L"00000400", L"60000020"},
        {L"ABCDEFGH", L"00002000", L"00000010", L"00000800", L"00000200", L"C0000040"},
        {L"ab", L"00000002", L"00000001", L"00000004", L"00000003", L"00000005"},
        {L"\u00E9t\u00E9", L"00000000", L"FFFFFFFF", L"00000000", L"00000000", L"00000000"},
        {L"", L"00005000", L"00000000", L"00000000", L"00000000", L"00000000"},
    };
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_SECTION_LIST)), expected);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ViewerTest, SectionViewerBuildsItsListAnewAtEachOpening) {
  OpenImage(SummaryImage());
  for (int opening = 0; opening < 2; ++opening) {
    RunChild(IDC_MAIN_SECTIONS, [opening](HWND viewer) {
      EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_SECTION_LIST)), 3);
      // Sized, the list takes all that the window gains.
      if (opening == 0) ExpectSizedBy(viewer, {{IDC_SECTION_LIST, 1, 1}});
    });
  }
}

// ---- Import table viewer ----

// Two libraries in one section (RVA 0x1000 at file offset 0x400).
struct ImportImage {
  PeBuilder image;
  // The RVAs at which the builder placed each table, indexed like `libraries`; the expected rows
  // are computed from these two together.
  orv::test::ImportLayout layout;
  std::vector<ImportLibrary> libraries;
};

ImportImage TwoLibraries() {
  ImportImage built;
  built.image.AddSection(".idata", 0x400, 0x1000, 0x400, 0x400);
  // The two differ in number of thunks, stamp and forwarder chain, and both mix names with
  // ordinals, so rows from the wrong descriptor cannot pass. The ordinal 0x7FFF0001 uses bits
  // above the usual sixteen while leaving the flag in the top bit alone.
  built.libraries = {
      {"KERNEL32.dll",
       {ImportThunk::ByName(0x01A2, "ExitProcess"), ImportThunk::ByOrdinal(16)},
       0xFFFFFFFF,
       0},
      {"USER32.dll",
       {ImportThunk::ByName(0x0010, "MessageBoxW"), ImportThunk::ByOrdinal(0x7FFF0001),
        ImportThunk::ByName(0x0002, "GetDC")},
       0x12345678,
       0xFFFFFFFF},
  };
  built.layout = built.image.LayoutImports(0, 0, built.libraries);
  // Extends the file to 0x400 + 0x400, the end of the section's raw data, so the whole section is
  // backed by bytes.
  built.image.Resize(0x800);
  return built;
}

// The upper list's expected rows, one per library in file order. Widening the name by iterators is
// enough because the test names are plain ASCII.
Rows UpperRows(const ImportImage& built) {
  Rows rows;
  for (size_t i = 0; i < built.libraries.size(); ++i) {
    const ImportLibrary& library = built.libraries[i];
    rows.push_back({std::wstring(library.name.begin(), library.name.end()),
                    Hex8(built.layout.original_first_thunk_rva[i]), Hex8(library.time_date_stamp),
                    Hex8(library.forwarder_chain), Hex8(built.layout.name_rva[i]),
                    Hex8(built.layout.first_thunk_rva[i])});
  }
  return rows;
}

// The rows of library `index`, read back from the bytes the builder wrote.
Rows ThunkRows(const ImportImage& built, size_t index) {
  Rows rows;
  const std::vector<uint8_t>& bytes = built.image.Bytes();
  const uint32_t rva = built.layout.original_first_thunk_rva[index];
  const std::vector<ImportThunk>& thunks = built.libraries[index].thunks;
  for (uint32_t k = 0; k < thunks.size(); ++k) {
    // The section maps RVA 0x1000 to file offset 0x400 and a thunk takes 4 bytes. A table at RVA
    // 0x1050 would have its second entry at 0x1050 - 0x1000 + 0x400 + 4 = 0x454.
    const uint32_t offset = rva - 0x1000 + 0x400 + 4 * k;
    // Read from the file because the value of a named thunk is the RVA where the builder put its
    // hint and name, which the thunk's description does not hold.
    const uint32_t value = orv::LoadU32(&bytes[offset]);
    const ImportThunk& thunk = thunks[k];
    if (thunk.by_ordinal) {
      // For an import by ordinal the hint column carries a fixed label, and the function column
      // carries the number in place of a name.
      rows.push_back({Hex8(rva + 4 * k), Hex8(offset), Hex8(value), L"序号", Hex4(thunk.ordinal)});
    } else {
      rows.push_back({Hex8(rva + 4 * k), Hex8(offset), Hex8(value), Hex4(thunk.hint),
                      std::wstring(thunk.name.begin(), thunk.name.end())});
    }
  }
  return rows;
}

TEST_F(ViewerTest, ImportViewerWithNoFileShowsBothListsEmptyAndIgnoresClicks) {
  RunChild(IDC_MAIN_IMPORTS, [](HWND viewer) {
    HWND upper = GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST);
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    ExpectReportList(upper, kUpperColumns);
    ExpectReportList(lower, kLowerColumns);
    // There is no row 0 to click, and no import data behind it; the viewer has to take the
    // notification without listing or reporting anything.
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRowCount(upper), 0);
    EXPECT_EQ(ListRowCount(lower), 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// An open image whose import directory is absent must look like an empty table and not like a
// damaged one: no rows and no notice.
TEST_F(ViewerTest, ImportViewerWithoutImportDirectoryHasNoRows) {
  OpenImage(SummaryImage());
  RunChild(IDC_MAIN_IMPORTS, [](HWND viewer) {
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST)), 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ViewerTest, ImportViewerListsTheThunksOfTheClickedDescriptorOnly) {
  const ImportImage built = TwoLibraries();
  OpenImage(built.image.Bytes());

  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST)), UpperRows(built));
    EXPECT_EQ(ListRowCount(lower), 0) << "nothing is listed before the first click";

    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 1);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 1)) << "the second descriptor";

    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, -1);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 1)) << "a click below the last row";

    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 0)) << "the same row twice";

    // The lower list's own clicks list nothing.
    ClickListRow(viewer, IDC_IMPORT_LOWER_LIST, 1);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 0));

    // Sorted by name, descending, the first row is USER32's, and a click lists its own
    // functions; so does the one row the filter leaves.
    HWND upper = GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST);
    ClickColumnHeader(upper, 0);
    ClickColumnHeader(upper, 0);
    EXPECT_EQ(ListCell(upper, 0, 0), L"USER32.dll");
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 1)) << "after a sort";
    TypeInto(GetDlgItem(viewer, FilterBoxId(IDC_IMPORT_UPPER_LIST)), L"kernel");
    ASSERT_EQ(ListRowCount(upper), 1);
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRows(lower), ThunkRows(built, 0)) << "after a filter";
    // The functions take the larger share of what the window gains.
    ExpectSizedBy(viewer, {{IDC_IMPORT_UPPER_LIST, 1, 0.3f}, {IDC_IMPORT_LOWER_LIST, 1, 0.7f}});
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Both libraries' names and every name entry lie outside all sections.
ImportImage DamagedImports() {
  ImportImage built;
  built.image.AddSection(".idata", 0x400, 0x1000, 0x400, 0x400);
  const std::vector<ImportThunk> three = {ImportThunk::ByName(1, "One"),
                                          ImportThunk::ByName(2, "Two"),
                                          ImportThunk::ByName(3, "Three")};
  built.libraries = {{"a.dll", three}, {"b.dll", three}};
  built.layout = built.image.LayoutImports(0, 0, built.libraries);
  for (size_t i = 0; i < built.libraries.size(); ++i) {
    // An import descriptor takes 20 bytes and has its Name field at offset 12. The table starts at
    // the section's first byte, file offset 0x400, so the second descriptor is at 0x414.
    const uint32_t descriptor = 0x400 + 20 * static_cast<uint32_t>(i);
    built.image.PutU32(descriptor + 12, 0x00090000 + static_cast<uint32_t>(i));
    const uint32_t thunks = built.layout.original_first_thunk_rva[i] - 0x1000 + 0x400;
    // Overwrites the lookup table with RVAs far beyond the section, which ends at 0x1400. Their
    // top bit stays clear, so they still count as imports by name and each one needs a translation
    // that fails.
    for (uint32_t k = 0; k < 3; ++k) built.image.PutU32(thunks + 4 * k, 0x00090100 + 4 * k);
  }
  built.image.Resize(0x800);
  return built;
}

// A name entry that no section holds reads as the loader maps it there, nothing: the
// hint 0000 and no name.
Rows DamagedThunkRows(const ImportImage& built, size_t index) {
  Rows rows;
  const uint32_t rva = built.layout.original_first_thunk_rva[index];
  for (uint32_t k = 0; k < 3; ++k) {
    rows.push_back({Hex8(rva + 4 * k), Hex8(rva - 0x1000 + 0x400 + 4 * k), Hex8(0x00090100 + 4 * k),
                    L"0000", L""});
  }
  return rows;
}

TEST_F(ViewerTest, ImportViewerShowsOneNoticePerFill) {
  const ImportImage built = DamagedImports();
  OpenImage(built.image.Bytes());
  // Drops whatever opening the image may have recorded, so that the counts below belong to the
  // viewer's fills alone.
  ClearMessageBoxes();

  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST)), 2);
    // Two library names fail to translate while the upper list fills, yet one box is expected.
    ExpectOneOutOfRangeNoticePer(1, main_);

    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRows(lower), DamagedThunkRows(built, 0));
    // Running total: one box from opening the viewer and one from this click, though three entries
    // failed in it.
    ExpectOneOutOfRangeNoticePer(2, main_);

    // The same row again is a new fill and has to give notice again, not stay quiet because it
    // already did.
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    EXPECT_EQ(ListRows(lower), DamagedThunkRows(built, 0));
    ExpectOneOutOfRangeNoticePer(3, main_);
  });
  ClearMessageBoxes();
  // Opening alone fills the upper list, so the callback has nothing to do. The notice must come
  // again for a new window.
  RunChild(IDC_MAIN_IMPORTS, [](HWND) {});
  ExpectOneOutOfRangeNoticePer(1, main_);
}

// The notice comes once the listing is whole, over its rows. The viewer stays enabled
// under it, and a click there lists that library as a whole in turn: the lower list
// always holds the rows of one listing.
TEST_F(ViewerTest, ImportViewerNoticeFollowsTheWholeListing) {
  const ImportImage built = DamagedImports();
  OpenImage(built.image.Bytes());

  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    // The fill at opening has already given its own notice, before the handler below is installed.
    ClearMessageBoxes();

    int notices = 0;
    OnMessageBox([&](HWND) {
      // The click inside the handler starts a listing that ends in a notice of its own and enters
      // the handler again. Without this return each notice would click once more, without end.
      if (++notices > 1) return;
      EXPECT_EQ(ListRows(lower), DamagedThunkRows(built, 0)) << "the rows before the notice";
      EXPECT_TRUE(IsWindowEnabled(viewer));
      // Starts a second listing while the first is still waiting in its message box. The click
      // returns after that listing and its notice are complete, so its rows can be checked at
      // once.
      ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 1);
      EXPECT_EQ(ListRows(lower), DamagedThunkRows(built, 1)) << "the click's own listing";
    });
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    // The handler refers to locals of this callback, so it must be gone before they are.
    OnMessageBox(nullptr);

    EXPECT_EQ(notices, 2) << "one notice per listing";
    // Checked after the outer click has returned: the first listing must not add to or restore its
    // rows once its box closes.
    EXPECT_EQ(ListRows(lower), DamagedThunkRows(built, 1)) << "rows of one descriptor only";
  });
}

// ---- What every list does: virtual rows, copying and selecting all ----

void SelectRow(HWND list, int row) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// The list holds no item of its own: it asks the window for each cell it shows.
TEST_F(ViewerTest, ListsAreVirtualAndCopyTheSelectedRowsWithTheirHeaders) {
  OpenImage(SummaryImage());
  RunChild(IDC_MAIN_SECTIONS, [](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_SECTION_LIST);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_OWNERDATA);
    EXPECT_EQ(ListRowCount(list), 3);
    // Rows 0 and 2 leave a gap, which shows that the copy follows the selection and is not a range
    // from the first to the last selected row.
    SelectRow(list, 0);
    SelectRow(list, 2);
    PressWithControl(list, 'C');
    // The header line comes first, cells are separated by tabs, and each line ends in CR LF, the
    // last one included.
    EXPECT_EQ(ClipboardText(),
              L"名称\tVOffset\tVSize\tROffset\tRSize\t标志\r\n"
              L".text\t00001000\t00000100\t00000400\t00000200\t00000000\r\n"
              L".rsrc\t00003000\t00000100\t00000800\t00000200\t00000000\r\n");
    // C alone copies nothing.
    SendMessageW(list, WM_KEYDOWN, 'X', 1);
    EXPECT_EQ(ListRowCount(list), 3);
  });
}

TEST_F(ViewerTest, ControlASelectsEveryRowForTheCopy) {
  const ImportImage built = TwoLibraries();
  OpenImage(built.image.Bytes());
  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 1);
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    PressWithControl(lower, 'A');
    // All three thunks of the second library, counted by the list itself, before the copy relies
    // on that selection.
    EXPECT_EQ(SendMessageW(lower, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    PressWithControl(lower, 'C');
    std::wstring expected = L"Thunk RVA\tThunk Offset\tThunk Value\tHint\tFunction\r\n";
    for (const std::vector<std::wstring>& row : ThunkRows(built, 1)) {
      // Puts a tab in front of each cell but the first, so no line ends in a tab.
      for (size_t i = 0; i < row.size(); ++i) expected += (i > 0 ? L"\t" : L"") + row[i];
      expected += L"\r\n";
    }
    EXPECT_EQ(ClipboardText(), expected);
  });
}

// A listing that offers more rows than a window holds stops at the bound, and says so
// once, over the rows it shows: an export address table of 1,000,001 entries.
TEST_F(ViewerTest, ARowPastTheWindowsBoundEndsTheListingWithOneNotice) {
  PeBuilder image;
  // The section must hold the whole table: 4 * 1000001 = 4000004 bytes from offset 0x40, which
  // fits in 0x400000.
  image.AddSection(".edata", 0x400000, 0x1000, 0x400000, 0x400);
  const uint32_t directory = image.SectionFileOffset(0, 0);
  image.PutU32(directory + 16, 1);                          // Base
  // One more than the bound, the smallest count that must be cut.
  image.PutU32(directory + 20, 1000001);                    // NumberOfFunctions
  image.PutU32(directory + 28, image.SectionRva(0, 0x40));  // AddressOfFunctions
  // Directory entry 0 is the export table, and 40 is the size of its header structure.
  image.SetDirectory(0, image.SectionRva(0, 0), 40);
  image.Resize(image.SectionFileOffset(0, 0x40) + 4 * 1000001);
  OpenImage(image.Bytes());
  ClearMessageBoxes();
  RunChild(IDC_MAIN_EXPORTS, [](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
    EXPECT_EQ(ListRowCount(list), 1000000);
    // The last row kept is 1 + 999,999 = 1000000, or F4240, which also shows that the ordinal
    // column grows past its usual four digits.
    EXPECT_EQ(ListCell(list, 999999, 0), L"F4240");  // the ordinal Base + 999,999
  });
  // One box in all: the entries were left at zero, and RVA 0 raises no out-of-range notice that
  // could add a second.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"表项过多，只列出前 1000000 项");
  EXPECT_EQ(MessageBoxes()[0].caption, L"提示信息");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kWarning);
}

// A name search that ends at its budget with a row still unnamed says so once, over the
// rows it shows: NumberOfNames one past the budget, and no name for function 2.
TEST_F(ViewerTest, ANameSearchCutAtItsBudgetEndsWithOneNotice) {
  constexpr uint32_t kNames = 262145;
  // The section's raw data holds every name and ordinal entry: a count reaches no further
  // than the raw data that the file holds for its array.
  constexpr uint32_t kRawSize = (0x80 + 4 * kNames + 0x1FF) & ~uint32_t{0x1FF};
  PeBuilder image;
  image.AddSection(".edata", kRawSize, 0x1000, kRawSize, 0x400);
  const uint32_t directory = image.SectionFileOffset(0, 0);
  image.PutU32(directory + 16, 1);                           // Base
  image.PutU32(directory + 20, 2);                           // NumberOfFunctions
  image.PutU32(directory + 24, kNames);                      // NumberOfNames
  image.PutU32(directory + 28, image.SectionRva(0, 0x40));   // AddressOfFunctions
  image.PutU32(directory + 32, image.SectionRva(0, 0x80));   // AddressOfNames
  image.PutU32(directory + 36, image.SectionRva(0, 0x100));  // AddressOfNameOrdinals
  image.PutU32(image.SectionFileOffset(0, 0x80), image.SectionRva(0, 0xC0));
  image.PutString(image.SectionFileOffset(0, 0xC0), "Alpha");
  image.SetDirectory(0, image.SectionRva(0, 0), 40);
  // Every ordinal entry is 0: function 1 is named at once, function 2 never.
  image.Resize(image.SectionFileOffset(0, 0) + kRawSize);
  OpenImage(image.Bytes());
  ClearMessageBoxes();
  RunChild(IDC_MAIN_EXPORTS, [](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
    ASSERT_EQ(ListRowCount(list), 2);
    EXPECT_EQ(ListCell(list, 0, 3), L"Alpha");
    EXPECT_EQ(ListCell(list, 1, 3), L"序号导出");
  });
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"函数名过多，只在前 262144 项中查找函数名");
  EXPECT_EQ(MessageBoxes()[0].caption, L"提示信息");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kWarning);
}

// ---- Export table viewer ----

TEST_F(ViewerTest, ExportViewerWithNoFileHasEmptyReadOnlyFieldsAndNoRows) {
  RunChild(IDC_MAIN_EXPORTS, [](HWND viewer) {
    ExpectReportList(GetDlgItem(viewer, IDC_EXPORT_LIST), kExportColumns);
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_EXPORT_LIST)), 0);
    // With no file the fields are blank rather than zero, so they cannot be mistaken for values
    // read from an image.
    for (int id : kExportFields) {
      EXPECT_EQ(ItemText(viewer, id), L"") << id;
      EXPECT_TRUE(GetWindowLongW(GetDlgItem(viewer, id), GWL_STYLE) & ES_READONLY) << id;
    }
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ViewerTest, ExportViewerShowsTheDirectoryAndOneRowPerFunction) {
  PeBuilder image;
  image.AddSection(".edata", 0x400, 0x1000, 0x400, 0x400);
  ExportSpec spec;
  spec.dll_name = "sample.dll";
  spec.characteristics = 0x11223344;
  spec.base = 1;
  spec.functions = {0x1010, 0, 0x1030};
  spec.names = {ExportName{"Alpha", 0}, ExportName{"Gamma", 2}};
  const orv::test::ExportLayout layout = image.LayoutExports(0, 0x100, spec);
  image.Resize(0x800);
  OpenImage(image.Bytes());

  RunChild(IDC_MAIN_EXPORTS, [&](HWND viewer) {
    const std::vector<std::wstring> expected_fields = {Hex8(layout.directory_rva - 0x1000 + 0x400),
                                                       L"11223344",
                                                       L"00000001",
                                                       Hex8(layout.name_rva),
                                                       L"sample.dll",
                                                       L"00000003",
                                                       L"00000002",
                                                       Hex8(layout.functions_rva),
                                                       Hex8(layout.names_rva),
                                                       Hex8(layout.ordinals_rva)};
    for (size_t i = 0; i < expected_fields.size(); ++i) {
      EXPECT_EQ(ItemText(viewer, kExportFields[i]), expected_fields[i]) << kExportFields[i];
      EXPECT_TRUE(GetWindowLongW(GetDlgItem(viewer, kExportFields[i]), GWL_STYLE) & ES_READONLY);
    }
    const Rows expected = {
        {L"0001", L"00001010", L"00000410", L"Alpha"},
        {L"0002", L"00000000", L"00000000", L"序号导出"},
        {L"0003", L"00001030", L"00000430", L"Gamma"},
    };
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_EXPORT_LIST)), expected);
    // Sized, the list grows, its filter box keeps to its right edge, and the fields keep
    // their places.
    ExpectSizedBy(viewer, {{IDC_EXPORT_LIST, 1, 1}}, IDC_EXPORT_NAME_STRING);
    const RECT list = PlaceOf(GetDlgItem(viewer, IDC_EXPORT_LIST));
    const RECT box = PlaceOf(GetDlgItem(viewer, FilterBoxId(IDC_EXPORT_LIST)));
    EXPECT_LT(list.right - box.right, 200);
    EXPECT_LE(box.bottom, list.top);
  });
  EXPECT_TRUE(MessageBoxes().empty()) << "RVA 0 lies in the headers and needs no notice";
}

TEST_F(ViewerTest, ExportViewerShowsOneNoticePerOpening) {
  PeBuilder image;
  image.AddSection(".edata", 0x400, 0x1000, 0x400, 0x400);
  ExportSpec spec;
  spec.dll_name = "damaged.dll";
  // All four lie far past the section's end at 0x1400, so each row's offset fails to translate
  // within the same fill.
  spec.functions = {0x90000, 0x90004, 0x90008, 0x9000C};
  image.LayoutExports(0, 0, spec);
  image.Resize(0x800);
  OpenImage(image.Bytes());
  ClearMessageBoxes();

  for (int opening = 1; opening <= 2; ++opening) {
    RunChild(IDC_MAIN_EXPORTS, [](HWND viewer) {
      HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
      ASSERT_EQ(ListRowCount(list), 4);
      // A failed translation shows as offset 0 in its row; the row itself is still listed.
      for (int row = 0; row < 4; ++row) EXPECT_EQ(ListCell(list, row, 2), L"00000000") << row;
    });
    // The records are not cleared between openings, so the expected total equals the number of
    // openings so far.
    ExpectOneOutOfRangeNoticePer(opening, main_);
  }
}

}  // namespace
}  // namespace wintest
