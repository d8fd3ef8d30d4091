#include "listings/export_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/text.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::ExportSpec;
using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

constexpr uint32_t kImageBase = 0x00400000;
constexpr size_t kEdata = 1;
constexpr uint32_t kEdataRva = 0x3000;
constexpr uint32_t kEdataOffset = 0x600;

std::string H8(uint32_t value) {
  return ToUtf8(Hex8(value));
}

// .text at 0x1000 (file 0x400), .edata at 0x3000 (file 0x600, 0x400 bytes).
PeBuilder TwoSections() {
  PeBuilder b;
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".edata", 0x1000, kEdataRva, 0x400, kEdataOffset);
  return b;
}

struct Listing {
  explicit Listing(const std::vector<uint8_t>& bytes, uint64_t image_base = kImageBase)
      : reader(bytes), image(reader, image_base) {
    result = ListExports(image, view);
    notices = result.failed_translations;
    EXPECT_EQ(result.rows, view.rows.size());
  }
  Rows rows() const { return view.Utf8(); }
  std::string Field(ExportField field) const { return ToUtf8(view.FieldText(field)); }
  // Column `column` of every row.
  std::vector<std::string> Column(size_t column) const {
    std::vector<std::string> cells;
    for (const std::vector<std::string>& row : rows()) cells.push_back(row.at(column));
    return cells;
  }

  MemoryReader reader;
  uint64_t notices = 0;
  ImageContext image;
  RecordingSink view;
  ListingResult result;
};

const ExportSpec kExample = {"demo.dll", 0, 1, {0x1010, 0, 0x1030}, {{"Alpha", 0}, {"Gamma", 2}}};

TEST(ExportListingTest, FillsTheTenFieldsInOrderAndARowPerFunction) {
  PeBuilder b = TwoSections();
  test::ExportLayout layout = b.LayoutExports(kEdata, 0, kExample);
  Listing run(b.Bytes());
  std::vector<ExportField> order;
  for (const ExportFieldInfo& info : kExportFields) order.push_back(info.field);
  EXPECT_EQ(run.view.field_order, order);
  EXPECT_EQ(run.Field(ExportField::kOffset), H8(kEdataOffset));
  EXPECT_EQ(run.Field(ExportField::kCharacteristics), "00000000");
  EXPECT_EQ(run.Field(ExportField::kBase), "00000001");
  EXPECT_EQ(run.Field(ExportField::kName), H8(layout.name_rva));
  EXPECT_EQ(run.Field(ExportField::kNameString), "demo.dll");
  EXPECT_EQ(run.Field(ExportField::kNumberOfFunctions), "00000003");
  EXPECT_EQ(run.Field(ExportField::kNumberOfNames), "00000002");
  EXPECT_EQ(run.Field(ExportField::kAddressOfFunctions), H8(layout.functions_rva));
  EXPECT_EQ(run.Field(ExportField::kAddressOfNames), H8(layout.names_rva));
  EXPECT_EQ(run.Field(ExportField::kAddressOfNameOrdinals), H8(layout.ordinals_rva));
  EXPECT_EQ(run.view.expected_rows, 3);
  EXPECT_EQ(run.view.rows_before_expected, 0u);
  // RVA 0 lies in the header area: offset 0, and no notice.
  EXPECT_EQ(run.rows(), (Rows{{"0001", "00001010", "00000410", "Alpha"},
                              {"0002", "00000000", "00000000", "序号导出"},
                              {"0003", "00001030", "00000430", "Gamma"}}));
  EXPECT_EQ(run.notices, 0u);
}

// The export directory has one layout in both formats; PE32+ only finds it through its
// own directory position, behind its own section table.
TEST(ExportListingTest, Pe32PlusFindsTheDirectoryAtItsPosition) {
  PeBuilder b = PeBuilder::Pe32Plus();
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".edata", 0x1000, kEdataRva, 0x400, kEdataOffset);
  b.LayoutExports(kEdata, 0, kExample);
  // Where PE32 would look for entry 0: the high half of SizeOfHeapCommit and LoaderFlags.
  b.SetNtU32(test::kNtDataDirectory, 0x00005000);
  Listing run(b.Bytes(), 0x0000000140000000);
  EXPECT_EQ(run.Field(ExportField::kOffset), H8(kEdataOffset));
  EXPECT_EQ(run.Field(ExportField::kNameString), "demo.dll");
  EXPECT_EQ(run.rows(), (Rows{{"0001", "00001010", "00000410", "Alpha"},
                              {"0002", "00000000", "00000000", "序号导出"},
                              {"0003", "00001030", "00000430", "Gamma"}}));
  EXPECT_EQ(run.notices, 0u);
}

// An entry that points into the export directory's own range forwards: its 函数名 cell
// reads "Name -> Target" (the ordinal text for an unnamed one), and its row carries the
// target as a fifth cell, cut at 255 characters like any string; every other row keeps
// four cells.
TEST(ExportListingTest, ForwardersNameTheirTarget) {
  PeBuilder b = TwoSections();
  ExportSpec spec = {"fwd.dll", 0, 1, {0x1010, 0, 0, 0}, {{"AcquireSRWLockExclusive", 1}}};
  spec.forwarders = {{1, "NTDLL.RtlAcquireSRWLockExclusive"},
                     {2, "NTDLL.#12"},
                     {3, "LONG." + std::string(300, 'x')}};
  b.LayoutExports(kEdata, 0, spec);
  Listing run(b.Bytes());
  Rows rows = run.rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0001", "00001010", "00000410", "序号导出"}));
  ASSERT_EQ(rows[1].size(), 5u);
  EXPECT_EQ(rows[1][3], "AcquireSRWLockExclusive -> NTDLL.RtlAcquireSRWLockExclusive");
  EXPECT_EQ(rows[1][4], "NTDLL.RtlAcquireSRWLockExclusive");
  // The offset column is that of the forwarder string itself.
  const uint32_t rva = static_cast<uint32_t>(std::stoul(rows[1][1], nullptr, 16));
  EXPECT_EQ(rows[1][2], H8(rva - kEdataRva + kEdataOffset));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"0003", rows[2][1], rows[2][2],
                                               "序号导出 -> NTDLL.#12", "NTDLL.#12"}));
  const std::string cut = "LONG." + std::string(250, 'x');
  EXPECT_EQ(rows[3][4], cut);
  EXPECT_EQ(rows[3][3], "序号导出 -> " + cut);
  EXPECT_EQ(run.notices, 0u);
}

// The range is half-open and taken from the directory entry: VirtualAddress up to but not
// including VirtualAddress + Size.
TEST(ExportListingTest, TheDirectoryRangeDecidesWhatForwards) {
  const struct {
    uint32_t directory_rva, size, function_rva;
    bool forwards;
  } cases[] = {
      {kEdataRva, 0x100, kEdataRva, true},
      {kEdataRva, 0x100, kEdataRva + 0xFF, true},
      {kEdataRva, 0x100, kEdataRva + 0x100, false},
      {kEdataRva, 0x100, kEdataRva - 1, false},
      {kEdataRva, 0, kEdataRva, false},
      {kEdataRva, 0xFFFFFFFF, 0xFFFFFFF0, true},  // the sum does not wrap
  };
  for (const auto& c : cases) {
    PeBuilder b = TwoSections();
    test::ExportLayout layout = b.LayoutExports(kEdata, 0, {"r.dll", 0, 1, {c.function_rva}, {}});
    // The directory itself stays where it is; only the entry's range changes.
    b.PutU32(b.SectionFileOffset(kEdata, layout.functions_rva - kEdataRva), c.function_rva);
    ASSERT_EQ(layout.directory_rva, c.directory_rva);
    b.SetDirectory(0, c.directory_rva, c.size);
    Listing run(b.Bytes());
    ASSERT_EQ(run.rows().size(), 1u);
    EXPECT_EQ(run.rows()[0].size(), c.forwards ? 5u : 4u)
        << c.directory_rva << " " << c.size << " " << c.function_rva;
  }
}

struct NameCase {
  const char* what;
  ExportSpec spec;
  std::vector<std::string> ordinals;  // column 0
  std::vector<std::string> names;     // column 3
};

class ExportNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNameTest, EachRowShowsItsOrdinalAndName) {
  const NameCase& c = GetParam();
  PeBuilder b = TwoSections();
  b.LayoutExports(kEdata, 0, c.spec);
  Listing run(b.Bytes());
  EXPECT_EQ(run.Column(0), c.ordinals);
  EXPECT_EQ(run.Column(3), c.names);
}

const char kByOrdinal[] = "序号导出";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportNameTest,
    ::testing::Values(
        // Equal ordinal entries: the lower name index wins; the other name is shown nowhere.
        NameCase{"duplicate",
                 {"d.dll", 0, 1, {0x1010, 0x1020, 0x1030}, {{"First", 1}, {"Second", 1}}},
                 {"0001", "0002", "0003"},
                 {kByOrdinal, "First", kByOrdinal}},
        // Entries at or past NumberOfFunctions name no row.
        NameCase{"beyond",
                 {"d.dll", 0, 1, {0x1010, 0x1020}, {{"Ghost", 2}, {"Far", 0xFFFF}, {"Real", 0}}},
                 {"0001", "0002"},
                 {"Real", kByOrdinal}},
        NameCase{"no names",
                 {"d.dll", 0, 1, {0x1010, 0x1020}, {}},
                 {"0001", "0002"},
                 {kByOrdinal, kByOrdinal}},
        // "%04X" is a minimum width, and the ordinal wraps in 32 bits.
        NameCase{
            "base 0x10000", {"d.dll", 0, 0x10000, {0x1010}, {{"Only", 0}}}, {"10000"}, {"Only"}},
        NameCase{"base wraps",
                 {"d.dll", 0, 0xFFFFFFFF, {0x1010, 0x1020}, {{"Last", 1}}},
                 {"FFFFFFFF", "0000"},
                 {kByOrdinal, "Last"}},
        NameCase{"no functions", {"d.dll", 0, 1, {}, {{"Orphan", 0}}}, {}, {}}),
    [](const ::testing::TestParamInfo<NameCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(ExportListingTest, NoFunctionsStillFillsTheFields) {
  PeBuilder b = TwoSections();
  b.LayoutExports(kEdata, 0, {"empty.dll", 0x12345678, 5, {}, {}});
  Listing run(b.Bytes());
  EXPECT_TRUE(run.result.present);
  EXPECT_EQ(run.view.field_order.size(), 10u);
  EXPECT_EQ(run.Field(ExportField::kCharacteristics), "12345678");
  EXPECT_EQ(run.Field(ExportField::kNameString), "empty.dll");
  EXPECT_EQ(run.Field(ExportField::kNumberOfFunctions), "00000000");
  EXPECT_TRUE(run.rows().empty());
}

TEST(ExportListingTest, NoExportDirectoryFillsNothing) {
  PeBuilder b = TwoSections();
  Listing run(b.Bytes());
  EXPECT_FALSE(run.result.present);
  EXPECT_TRUE(run.view.field_order.empty());
  EXPECT_TRUE(run.rows().empty());
  EXPECT_EQ(run.notices, 0u);
}

TEST(ExportListingTest, LongNamesAreCutAt255) {
  PeBuilder b = TwoSections();
  b.LayoutExports(kEdata, 0, {std::string(300, 'M'), 0, 1, {0x1010}, {{std::string(300, 'n'), 0}}});
  Listing run(b.Bytes());
  EXPECT_EQ(run.Field(ExportField::kNameString), std::string(255, 'M'));
  EXPECT_EQ(run.Column(3), std::vector<std::string>{std::string(255, 'n')});
}

// A directory that no section holds reads what the loader maps there, nothing: its fields
// are zero, and its Name of 0 is the RVA of the headers, whose first bytes are "MZ". One
// in the virtual tail of .edata reads the loader's zeros the same way.
TEST(ExportListingTest, UnplaceableDirectoryReadsAsZeros) {
  for (const uint32_t rva : {0x00F00000u, kEdataRva + 0x800}) {
    PeBuilder b = TwoSections();
    b.SetDirectory(0, rva, 0x28);
    Listing run(b.Bytes());
    EXPECT_EQ(run.Field(ExportField::kOffset), "00000000") << rva;
    EXPECT_EQ(run.Field(ExportField::kCharacteristics), "00000000") << rva;
    EXPECT_EQ(run.Field(ExportField::kNumberOfFunctions), "00000000") << rva;
    EXPECT_EQ(run.Field(ExportField::kNameString), "MZ") << rva;
    EXPECT_TRUE(run.rows().empty()) << rva;
    EXPECT_EQ(run.notices, 1u) << rva;
  }
}

// Every row translates the ordinal table's address, so a bad one raises a notice per row;
// the loader maps nothing there, so no function has a name.
TEST(ExportListingTest, DamagedTablesRaiseANoticePerTranslation) {
  PeBuilder b = TwoSections();
  b.LayoutExports(kEdata, 0,
                  {"d.dll", 0, 1, {0x1010, 0x00F00000, 0x1030}, {{"Alpha", 2}, {"Gamma", 1}}});
  b.PutU32(kEdataOffset + 36, 0x00F00000);  // AddressOfNameOrdinals
  Listing run(b.Bytes());
  EXPECT_EQ(run.rows(), (Rows{{"0001", "00001010", "00000410", kByOrdinal},
                              {"0002", "00F00000", "00000000", kByOrdinal},
                              {"0003", "00001030", "00000430", kByOrdinal}}));
  EXPECT_EQ(run.notices, 3u + 1);  // the ordinal table on each row, the function RVA once
}

// The name pointer table's entry j is translated at its own RVA, to a 32-bit offset: in a
// section whose raw data crosses 4 GiB, a table that starts just below it has its second
// entry at offset 0.
TEST(ExportListingTest, NamePointerOffsetWrapsAt4GiB) {
  PeBuilder b = TwoSections();
  b.AddSection(".far", 0x2000, 0x8000, 0x2000, 0xFFFFF000);  // raw data crosses 2^32
  b.AddSection(".mid", 0x1000, 0x5000, 0x1000, 0x1000);
  b.LayoutExports(kEdata, 0, {"d.dll", 0, 1, {0x1010, 0x1020}, {{"Alpha", 0}, {"Beta", 1}}});
  b.PutU32(kEdataOffset + 32, 0x8FFC);  // AddressOfNames at offset 0xFFFFFFFC
  // Entry 0 lies past the end of the file: RVA 0, the name at offset 0. Entry 1 is the
  // file's first four bytes, "MZ\0\0", RVA 0x5A4D in .mid.
  b.PutString(0x1A4D, "Wrapped");
  Listing run(b.Bytes());
  EXPECT_EQ(run.Column(3), (std::vector<std::string>{"MZ", "Wrapped"}));
  EXPECT_EQ(run.notices, 0u);
}

// A count read from the file never walks past the raw data that holds the table: not
// into the bytes of the section that the file holds next.
TEST(ExportListingTest, HugeFunctionCountListsOnlyTheTableInTheFile) {
  PeBuilder b = TwoSections();
  test::ExportLayout layout = b.LayoutExports(kEdata, 0, kExample);
  b.PutU32(kEdataOffset + 20, 0xFFFFFFFF);  // NumberOfFunctions
  const uint32_t table = kEdataOffset + (layout.functions_rva - kEdataRva);
  const size_t raw_end = kEdataOffset + 0x400;
  b.Resize(raw_end);
  b.AddSection(".data", 0x200, 0x8000, 0x200, static_cast<uint32_t>(raw_end));
  for (size_t at = raw_end; at < raw_end + 0x200; ++at) b.PutU8(at, 0x41);
  Listing run(b.Bytes());
  EXPECT_EQ(run.Field(ExportField::kNumberOfFunctions), "FFFFFFFF");
  Rows rows = run.rows();
  EXPECT_EQ(rows.size(), (raw_end - table + 3) / 4);
  EXPECT_EQ(run.view.expected_rows, static_cast<int64_t>(rows.size()));  // room for these only
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"0003", "00001030", "00000430", "Gamma"}));
}

// An ordinal table that runs past the end of the file: the search stops at its last entry
// in the file, so the entries beyond (which would read as 0) do not name function 0.
TEST(ExportListingTest, OrdinalTablePastTheEndNamesNothingBeyondTheFile) {
  PeBuilder b = TwoSections();
  test::ExportLayout layout =
      b.LayoutExports(kEdata, 0, {"d.dll", 0, 1, {0x1010, 0x1020, 0x1030}, {{"Alpha", 1}}});
  const uint32_t names = 0x700;     // "Alpha" then "Beta", then zeros
  const uint32_t ordinals = 0x7F0;  // 1, 2 and the end of the file
  b.PutU32(names, LoadU32(&b.Bytes()[kEdataOffset + (layout.names_rva - kEdataRva)]));
  b.PutString(0x740, "Beta");
  b.PutU32(names + 4, kEdataRva + 0x140);
  b.PutU16(ordinals, 1);
  b.PutU16(ordinals + 2, 2);
  b.Resize(ordinals + 4);
  b.PutU32(kEdataOffset + 24, 0xFFFFFFFF);  // NumberOfNames
  b.PutU32(kEdataOffset + 32, kEdataRva + (names - kEdataOffset));
  b.PutU32(kEdataOffset + 36, kEdataRva + (ordinals - kEdataOffset));
  Listing run(b.Bytes());
  EXPECT_EQ(run.Column(3), (std::vector<std::string>{"序号导出", "Alpha", "Beta"}));
  EXPECT_EQ(run.notices, 0u);
}

}  // namespace
}  // namespace orv
