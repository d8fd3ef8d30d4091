// The two Detail windows through the main window's real buttons: the optional header
// with the data directories, whose rows open the windows of their tables on a
// double-click (the export and import viewers, or the generic table window), and the file
// header with its flags; both read the open file afresh at each opening and open without
// a file too. And the import viewer's delay-loaded libraries after the ordinary ones, and
// the hostile forms of the debug directory and the certificate table.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "listings/file_map/byte_targets.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "tests/support/hostile_images.h"
#include "tests/support/loader_images.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"

namespace wintest {
namespace {

using orv::test::ImportLibrary;
using orv::test::ImportThunk;
using orv::test::PeBuilder;
using HeaderViewerTest = WindowTest;
using Rows = std::vector<std::vector<std::wstring>>;

// The row whose first cell is `field`, or an empty row.
std::vector<std::wstring> RowOf(HWND list, const std::wstring& field) {
  for (const std::vector<std::wstring>& row : ListRows(list)) {
    if (!row.empty() && row[0] == field) return row;
  }
  return {};
}

TEST_F(HeaderViewerTest, BothOpenEmptyWithoutAFile) {
  RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [](HWND viewer) {
    EXPECT_EQ(ListColumns(GetDlgItem(viewer, IDC_OPTIONAL_HEADER_LIST)).size(), 3u);
    EXPECT_EQ(ListColumns(GetDlgItem(viewer, IDC_DIRECTORY_LIST)).size(), 4u);
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_OPTIONAL_HEADER_LIST)), 0);
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_DIRECTORY_LIST)), 0);
  });
  RunChild(IDC_MAIN_DETAIL_CHARACTERISTICS, [](HWND viewer) {
    EXPECT_EQ(ListColumns(GetDlgItem(viewer, IDC_FILE_HEADER_LIST)).size(), 3u);
    EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_FILE_HEADER_LIST)), 0);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// The optional header's fields in both layouts, every meaning whole (every
// DllCharacteristics flag set, the longest), and one directory row per entry.
TEST_F(HeaderViewerTest, OptionalHeaderShowsEveryFieldOfEitherLayoutAndTheDirectories) {
  for (bool plus : {false, true}) {
    PeBuilder image = plus ? PeBuilder::Pe32Plus() : PeBuilder();
    image.SetNtU16(orv::test::kNtSubsystem, 2);
    image.SetNtU16(orv::test::kNtSubsystem + 2, 0xFFE0);  // DllCharacteristics
    image.AddSection(".text", 0x100, 0x1000, 0x200, 0x400);
    image.SetDirectory(1, 0x1010, 0x28);
    OpenImage(image.Bytes());
    RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [&](HWND viewer) {
      HWND fields = GetDlgItem(viewer, IDC_OPTIONAL_HEADER_LIST);
      EXPECT_EQ(RowOf(fields, L"Magic"),
                (std::vector<std::wstring>{L"Magic", plus ? L"020B" : L"010B",
                                           plus ? L"PE32+" : L"PE32"}));
      EXPECT_EQ(RowOf(fields, L"Subsystem")[2], L"WINDOWS_GUI");
      EXPECT_EQ(RowOf(fields, L"ImageBase")[1], plus ? L"0000000140000000" : L"00400000");
      EXPECT_EQ(RowOf(fields, L"BaseOfData").empty(), plus) << "PE32+ has no BaseOfData";
      EXPECT_NE(RowOf(fields, L"DllCharacteristics")[2].find(L"GUARD_CF"), std::wstring::npos);
      EXPECT_TRUE(CellsReadableWhole(fields));
      HWND directories = GetDlgItem(viewer, IDC_DIRECTORY_LIST);
      EXPECT_EQ(ListRowCount(directories), 16);
      EXPECT_EQ(ListRows(directories)[1],
                (std::vector<std::wstring>{L"导入表", L"00001010", L"00000028", L".text"}));
      if (plus)
        ExpectSizedBy(viewer, {{IDC_OPTIONAL_HEADER_LIST, 1, 0.6f}, {IDC_DIRECTORY_LIST, 1, 0.4f}});
    });
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

// A directory's row opens the window of its table over this window, on a double-click or
// on Enter: rows 0 to 2 the export, import and resource viewers. A row without a table
// opens its bytes in the hex view, and where the file holds none, nothing; the status line
// says which for the focused row, and no message box ever does.
TEST_F(HeaderViewerTest, ADirectoryRowOpensItsViewerOrItsBytesAndSaysWhich) {
  PeBuilder image;
  image.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  image.SetDirectory(orv::kDirectoryIat, 0x1010, 0x20);
  image.Resize(0x600);
  const std::wstring path = OpenImage(image.Bytes());
  orv::MemoryReader reader(image.Bytes());
  orv::ImageContext context(reader);
  RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [&](HWND viewer) {
    HWND directories = GetDlgItem(viewer, IDC_DIRECTORY_LIST);
    const struct {
      int row;
      const wchar_t* caption;
    } cases[] = {{0, L"输出表查看器"}, {1, L"输入表查看器"}, {2, L"资源查看器"}};
    for (const auto& c : cases) {
      for (bool enter : {false, true}) {
        bool seen = false;
        ExpectDialog([&](HWND child) {
          seen = true;
          EXPECT_EQ(WindowText(child), TitleOf(c.caption, path));
          EXPECT_EQ(GetWindow(child, GW_OWNER), viewer);
        });
        if (enter) {
          FocusListRow(directories, c.row);
          PressInDialog(viewer, directories, VK_RETURN);
        } else {
          DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, c.row);
        }
        EXPECT_TRUE(seen) << c.row << (enter ? " Enter" : " double-click");
      }
    }
    const struct {
      int row;
      const wchar_t* status;
    } rows[] = {
        {0, L"导出表：双击或按 Enter 打开输出表查看器"},
        {6, L"调试：双击或按 Enter 打开调试目录"},
        {7, L"版权：没有表，文件中也没有它的字节"},
        {orv::kDirectoryIat, L"IAT：没有表；双击或按 Enter 在十六进制中查看它的字节"},
    };
    for (const auto& r : rows) {
      FocusListRow(directories, r.row);
      EXPECT_EQ(ItemText(viewer, IDC_DIRECTORY_STATUS), r.status) << r.row;
    }
    // The import address table, which no table lists, opens in the hex view, from its row
    // and from its menu; the architecture entry (版权) opens nothing and offers nothing.
    const std::optional<orv::ByteTarget> iat = orv::DirectoryBytes(context, orv::kDirectoryIat);
    ExpectHexViewAt(iat);
    DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, orv::kDirectoryIat);
    ExpectHexViewAt(iat);
    ChooseFromRowMenu(directories, orv::kDirectoryIat, L"在十六进制中查看(&H)");
    DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, 7);
    DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, -1);
    EXPECT_EQ(ChooseFromRowMenu(directories, 7, L"").size(), 5u) << "the list's own entries";
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Every table of the registry without a window of its own opens, from its directory's
// row, in the generic table window: its entry's caption and columns, and the rows of its
// listing.
TEST_F(HeaderViewerTest, ADirectoryRowOpensTheGenericWindowOfItsTable) {
  // Every such table has rows in it: the loader's directories, and delay imports.
  PeBuilder image = orv::test::LoaderImage(false);
  const size_t idata = image.AddSection(".idata", 0x800, 0x3000, 0x800, 0xA00);
  image.LayoutDelayImports(
      idata, 0, {{"USER32.dll", {ImportThunk::ByName(2, "MessageBoxW")}}, {"OLE32.dll", {}}},
      orv::test::DelayAddressing::kRva);
  image.Resize(0x1200);
  const std::wstring path = OpenImage(image.Bytes());
  int tables = 0;
  for (const orv::TableEntry& table : orv::Tables()) {
    if (table.window.title == nullptr || table.window.directory == orv::kNoDirectory) continue;
    ++tables;
    orv::MemoryReader reader(image.Bytes());
    orv::ImageContext context(reader, 0x00400000);
    orv::test::RecordingSink listed;
    table.listing.rows(context, listed);
    Rows expected;
    for (const std::vector<std::u16string>& row : listed.rows) {
      expected.emplace_back();
      for (const std::u16string& cell : row) expected.back().emplace_back(cell.begin(), cell.end());
    }
    EXPECT_FALSE(expected.empty()) << table.names.key;
    RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [&](HWND viewer) {
      bool seen = false;
      ExpectDialog([&](HWND child) {
        seen = true;
        const std::u16string_view title = table.window.title;
        EXPECT_EQ(WindowText(child), TitleOf(std::wstring(title.begin(), title.end()), path));
        EXPECT_EQ(GetWindow(child, GW_OWNER), viewer);
        HWND list = GetDlgItem(child, IDC_TABLE_LIST);
        const std::vector<Column> columns = ListColumns(list);
        ASSERT_EQ(columns.size(), table.columns.count);
        for (size_t i = 0; i < columns.size(); ++i) {
          const std::u16string_view header = table.columns.specs[i].header;
          EXPECT_EQ(columns[i].header, std::wstring(header.begin(), header.end()));
        }
        EXPECT_EQ(ListRows(list), expected);
        EXPECT_TRUE(CellsFitTheirColumns(list)) << table.names.key;
        if (tables == 1) ExpectSizedBy(child, {{IDC_TABLE_LIST, 1, 1}});
        // A row that names bytes opens them in the hex view, on Enter as on a double-click:
        // a debug entry's data, an exception entry's function, a relocation's slot.
        const std::string_view key = table.names.key;
        const std::optional<orv::ByteTarget> bytes =
            key == "debug"         ? orv::DebugDataBytes(context, 0)
            : key == "exceptions"  ? orv::ExceptionFunctionBytes(context, 0)
            : key == "relocations" ? orv::RelocationTargetBytes(context, 0)
                                   : std::nullopt;
        if (bytes) {
          ExpectHexViewAt(bytes);
          FocusListRow(list, 0);
          PressInDialog(child, list, VK_RETURN);
        }
      });
      DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, table.window.directory);
      EXPECT_TRUE(seen) << table.names.key;
    });
  }
  EXPECT_GE(tables, 1);
  EXPECT_TRUE(MessageBoxes().empty());
}

// The file header of whichever file is open when the window opens; the rows of
// PointerToSymbolTable and NumberOfSymbols open the symbol table that they name.
TEST_F(HeaderViewerTest, FileHeaderShowsTheFieldsAndFlagsOfTheFileOpenNow) {
  OpenImage(SummaryImage());
  RunChild(IDC_MAIN_DETAIL_CHARACTERISTICS, [](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_FILE_HEADER_LIST);
    EXPECT_EQ(RowOf(list, L"Machine"), (std::vector<std::wstring>{L"Machine", L"014C", L"i386"}));
    EXPECT_EQ(RowOf(list, L"NumberOfSections")[1], L"0003");
    EXPECT_EQ(RowOf(list, L"TimeDateStamp")[1], L"5F3E2A10");
    EXPECT_EQ(RowOf(list, L"IMAGE_FILE_EXECUTABLE_IMAGE")[2], L"已设置");  // 0x0102
    EXPECT_EQ(RowOf(list, L"IMAGE_FILE_DLL")[2], L"未设置");
    ExpectSizedBy(viewer, {{IDC_FILE_HEADER_LIST, 1, 1}});
  });
  PeBuilder other = PeBuilder::Pe32Plus();
  // One symbol, "_main", absolute, EXTERNAL, after the headers.
  other.SetNtU32(12, 0x400);
  other.SetNtU32(16, 1);
  other.PutString(0x400, "_main");
  other.PutU32(0x408, 0x1234);
  other.PutU16(0x40C, 0xFFFF);
  other.PutU8(0x410, 2);
  other.PutU8(0x411, 0);
  const std::wstring path = OpenImage(other.Bytes());
  RunChild(IDC_MAIN_DETAIL_CHARACTERISTICS, [&](HWND viewer) {
    HWND list = GetDlgItem(viewer, IDC_FILE_HEADER_LIST);
    EXPECT_EQ(RowOf(list, L"Machine"), (std::vector<std::wstring>{L"Machine", L"8664", L"AMD64"}));
    EXPECT_EQ(RowOf(list, L"NumberOfSections")[1], L"0000");
    for (int row : {3, 4}) {
      bool seen = false;
      ExpectDialog([&](HWND table) {
        seen = true;
        EXPECT_EQ(WindowText(table), TitleOf(L"COFF 符号表", path));
        EXPECT_EQ(GetWindow(table, GW_OWNER), viewer);
        HWND symbols = GetDlgItem(table, IDC_TABLE_LIST);
        EXPECT_EQ(ListColumns(symbols).size(), 12u);
        EXPECT_EQ(ListRows(symbols),
                  (Rows{{L"0", L"符号", L"_main", L"00001234", L"-1", L"IMAGE_SYM_ABSOLUTE",
                         L"0000", L"NULL", L"02", L"EXTERNAL", L"0", L""}}));
      });
      DoubleClickListRow(viewer, IDC_FILE_HEADER_LIST, row);
      EXPECT_TRUE(seen) << row;
    }
    // Another field's row opens nothing.
    DoubleClickListRow(viewer, IDC_FILE_HEADER_LIST, 0);
    DoubleClickListRow(viewer, IDC_FILE_HEADER_LIST, -1);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Delay-loaded libraries follow the ordinary ones, marked; a click lists either kind's
// functions.
TEST_F(HeaderViewerTest, ImportViewerListsDelayLoadedLibrariesAfterTheOthers) {
  PeBuilder image;
  image.AddSection(".idata", 0x800, 0x1000, 0x800, 0x400);
  image.LayoutImports(0, 0, {{"KERNEL32.dll", {ImportThunk::ByName(1, "ExitProcess")}}});
  image.LayoutDelayImports(
      0, 0x400,
      {{"USER32.dll", {ImportThunk::ByName(2, "MessageBoxW"), ImportThunk::ByOrdinal(9)}}},
      orv::test::DelayAddressing::kRva);
  image.Resize(0xC00);
  OpenImage(image.Bytes());
  RunChild(IDC_MAIN_IMPORTS, [](HWND viewer) {
    HWND upper = GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST);
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    ASSERT_EQ(ListRowCount(upper), 2);
    EXPECT_EQ(ListCell(upper, 0, 0), L"KERNEL32.dll");
    EXPECT_EQ(ListCell(upper, 1, 0), L"USER32.dll (延迟加载)");
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 1);
    ASSERT_EQ(ListRowCount(lower), 2);
    EXPECT_EQ(ListCell(lower, 0, 4), L"MessageBoxW");
    EXPECT_EQ(ListCell(lower, 1, 3), L"序号");
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    ASSERT_EQ(ListRowCount(lower), 1);
    EXPECT_EQ(ListCell(lower, 0, 4), L"ExitProcess");
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Extends the file at `path` with zeros to `size` bytes, sparsely where the system can.
void ExtendFile(const std::wstring& path, uint64_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);
}

// The forms that once hung a window or ended the program: 20,000 POGO entries that share
// one list of 87,000 records, counted once in 调试目录; a debug directory of Size
// 0xFFFFFFFF in 4 GiB, whose REPRO note the main window looks for among a bounded part
// of it; and a certificate of 0xFFFFFFF0 bytes, whose signed data 签名 decodes from what
// its element takes.
TEST_F(HeaderViewerTest, HostileDebugDirectoryAndCertificateFillTheirWindows) {
  const auto open_table = [&](int directory, const std::function<void(HWND list)>& check) {
    RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [&](HWND viewer) {
      bool seen = false;
      ExpectDialog([&](HWND table) {
        seen = true;
        check(GetDlgItem(table, IDC_TABLE_LIST));
      });
      DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, directory);
      EXPECT_TRUE(seen) << directory;
    });
  };
  OpenImage(orv::test::SharedPogoImage(20000, 87000).Bytes());
  open_table(orv::kDirectoryDebug, [](HWND list) {
    ASSERT_EQ(ListRowCount(list), 20000);
    EXPECT_EQ(ListCell(list, 0, 10), L"LTCG，87000 条记录");
    EXPECT_EQ(ListCell(list, 19999, 10), L"LTCG，87000 条记录");
  });

  const uint64_t kFourGiB = uint64_t{1} << 32;
  const std::wstring endless = AddFile(orv::test::EndlessDebugImage(kFourGiB).Bytes());
  ExtendFile(endless, kFourGiB);
  OpenThroughDialog(endless);
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + endless);
  EXPECT_EQ(ItemText(main_, IDC_NOTE_TIME_STAMP), L"");

  const std::vector<uint8_t> blob = {0x30, 0x03, 0x02, 0x01, 0x01};
  const std::wstring long_certificate =
      AddFile(orv::test::LongCertificateImage(blob, 0xFFFFFFF0).Bytes());
  ExtendFile(long_certificate, orv::test::kHostileCertificateOffset + uint64_t{0xFFFFFFF0});
  OpenThroughDialog(long_certificate);
  open_table(orv::kDirectorySecurity, [](HWND list) {
    ASSERT_EQ(ListRowCount(list), 1);
    EXPECT_EQ(ListCell(list, 0, 0), L"00000600");
    EXPECT_NE(ListCell(list, 0, 12), L"");  // the library's reason
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace wintest
