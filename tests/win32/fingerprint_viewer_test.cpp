// The fingerprint window from its button in the main window: the eight tables of the
// registry, each in its list with its columns, and with an image open the very cells the
// listings give for its bytes, CNG's digests among them.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "tests/support/overlapping_sections.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"

namespace wintest {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Registry order is kept, and the tests rely on it: the table at index i is compared with the
// control whose id is IDC_FINGERPRINT_FIRST + i.
std::vector<const orv::TableEntry*> Fingerprints() {
  std::vector<const orv::TableEntry*> tables;
  for (const orv::TableEntry& table : orv::Tables()) {
    if (table.fingerprint) tables.push_back(&table);
  }
  return tables;
}

// The rows of `table` over `bytes`, as the listing gives them.
Rows Listed(const orv::TableEntry& table, const std::vector<uint8_t>& bytes) {
  // A fresh reader and context over the bytes in memory, so the expected rows owe nothing to the
  // window or to the file it has open.
  orv::MemoryReader reader(bytes);
  orv::ImageContext image(reader);
  orv::test::RecordingSink sink;
  table.listing.rows(image, sink);
  Rows rows;
  for (const auto& row : sink.rows) {
    rows.emplace_back();
    // Cells are copied unit by unit into wide strings, the type ListRows returns, so that both
    // sides compare with ==.
    for (const auto& cell : row) rows.back().emplace_back(cell.begin(), cell.end());
  }
  return rows;
}

using FingerprintViewerTest = WindowTest;

// The ninth button of 查看选项 lies under the other eight, as wide as they are, and the
// window shows all of it.
TEST_F(FingerprintViewerTest, TheButtonIsUnderTheOthers) {
  RECT about{}, button{}, client{};
  GetWindowRect(GetDlgItem(main_, IDC_MAIN_ABOUT), &about);
  GetWindowRect(GetDlgItem(main_, IDC_MAIN_FINGERPRINTS), &button);
  EXPECT_EQ(button.left, about.left);
  EXPECT_EQ(button.right, about.right);
  // Both rectangles are still in screen coordinates here, so they compare directly; only the check
  // against the client area needs a conversion.
  EXPECT_GT(button.top, about.bottom);
  GetClientRect(main_, &client);
  POINT corner{button.right, button.bottom};
  ScreenToClient(main_, &corner);
  EXPECT_LT(corner.y, client.bottom);
}

TEST_F(FingerprintViewerTest, WithNoFileEachTableHasItsListAndColumnsOnly) {
  const auto tables = Fingerprints();
  // One control id for each table, without gaps. A table added without its list, or a list without
  // its table, stops the test here, before the loop pairs them by index.
  ASSERT_EQ(tables.size(), static_cast<size_t>(IDC_FINGERPRINT_LAST - IDC_FINGERPRINT_FIRST + 1));
  RunChild(IDC_MAIN_FINGERPRINTS, [&](HWND viewer) {
    EXPECT_EQ(WindowText(viewer), L"文件指纹");
    for (size_t i = 0; i < tables.size(); ++i) {
      HWND list = GetDlgItem(viewer, IDC_FINGERPRINT_FIRST + static_cast<int>(i));
      // An ASSERT inside the lambda leaves only the lambda: RunChild and the check after it still
      // run.
      ASSERT_NE(list, nullptr) << i;
      const std::vector<Column> columns = ListColumns(list);
      ASSERT_EQ(columns.size(), tables[i]->columns.count) << tables[i]->names.key;
      for (size_t c = 0; c < columns.size(); ++c) {
        const char16_t* header = tables[i]->columns.specs[c].header;
        EXPECT_EQ(columns[c].header,
                  std::wstring(header, header + std::char_traits<char16_t>::length(header)));
        EXPECT_EQ(columns[c].width, tables[i]->columns.specs[c].width);
      }
      EXPECT_EQ(ListRowCount(list), 0) << tables[i]->names.key;
    }
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(FingerprintViewerTest, ShowsTheListingsCellsForTheOpenImage) {
  orv::test::PeBuilder image(0x800);
  image.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0xE0000020);
  image.AddSection(".data", 0x200, 0x2000, 0x200, 0x600, 0xC0000040);
  image.LayoutImports(1, 0, {{"WS2_32.dll", {orv::test::ImportThunk::ByOrdinal(3)}}});
  image.SetNtU32(orv::test::kNtAddressOfEntryPoint, 0x1000);
  image.Resize(0x805);  // an overlay
  OpenImage(image.Bytes());
  const auto tables = Fingerprints();
  RunChild(IDC_MAIN_FINGERPRINTS, [&](HWND viewer) {
    for (size_t i = 0; i < tables.size(); ++i) {
      HWND list = GetDlgItem(viewer, IDC_FINGERPRINT_FIRST + static_cast<int>(i));
      EXPECT_EQ(ListRows(list), Listed(*tables[i], image.Bytes())) << tables[i]->names.key;
      // Every value whole at the opening size, with no need to scroll across.
      EXPECT_TRUE(CellsFitTheirColumns(list)) << tables[i]->names.key;
      int across = 0;
      for (const Column& column : ListColumns(list)) across += column.width;
      RECT client{};
      GetClientRect(list, &client);
      EXPECT_LE(across, client.right) << tables[i]->names.key;
    }
    const Rows hashes = ListRows(GetDlgItem(viewer, IDC_FINGERPRINT_FILE_HASHES));
    ASSERT_EQ(hashes.size(), 4u);
    EXPECT_EQ(hashes[0], (std::vector<std::wstring>{L"大小", L"2053"}));
    EXPECT_EQ(hashes[1][1].size(), 32u);
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_OVERLAY), 0, 1), L"00000800");
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_CHECKSUM), 2, 1), L"未设置");
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_RICH_HEADER), 0, 1), L"无");
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_ANOMALIES), 0, 0), L"区段既可写又可执行");
    ExpectSizedBy(viewer, {{IDC_FINGERPRINT_FILE_HASHES, 1, 0},
                           {IDC_FINGERPRINT_CHECKSUM, 0.5f, 0},
                           {IDC_FINGERPRINT_ENTROPY, 1, 1.0f / 3}});
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// Each notice once, however many of the tables meet what it tells, and none of a section
// table for a file without one; and the window opens on 65,535 headers that share their
// raw data, the whole file, which it reads once.
TEST_F(FingerprintViewerTest, SaysEachNoticeOnceAndOpensOnHeadersThatShareTheirRawData) {
  const std::string text = "no image, only some text\r\n";
  OpenImage(std::vector<uint8_t>(text.begin(), text.end()));
  ClearMessageBoxes();
  RunChild(IDC_MAIN_FINGERPRINTS, [&](HWND viewer) {
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_FILE_HASHES), 0, 1), L"26");
  });
  EXPECT_TRUE(MessageBoxes().empty());

  // Seventeen of the forty headers counted lie in the file: the entropy and the anomalies
  // both read the table.
  orv::test::PeBuilder cut(0x400);
  cut.AddSection(".text", 0x200, 0x1000, 0x200, 0x200, 0x60000020);
  cut.SetNtU16(orv::test::kNtNumberOfSections, 40);
  OpenImage(cut.Bytes());
  ClearMessageBoxes();
  RunChild(IDC_MAIN_FINGERPRINTS, [](HWND) {});
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"区段表超出文件末尾，只读取前 17 项");

  OpenImage(orv::test::OverlappingSections(65535));
  ClearMessageBoxes();
  RunChild(IDC_MAIN_FINGERPRINTS, [&](HWND viewer) {
    HWND entropy = GetDlgItem(viewer, IDC_FINGERPRINT_ENTROPY);
    ASSERT_EQ(ListRowCount(entropy), 65536);
    EXPECT_EQ(ListCell(entropy, 65534, 4),
              ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_FILE_HASHES), 1, 1));
    EXPECT_EQ(ListCell(GetDlgItem(viewer, IDC_FINGERPRINT_AUTHENTICODE), 0, 1), L"");
  });
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text,
            L"区段的原始数据互相重叠，文档形式要哈希的字节超出预算，未计算");
}

}  // namespace
}  // namespace wintest
