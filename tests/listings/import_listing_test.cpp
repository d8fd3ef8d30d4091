#include "listings/import_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::ImportLibrary;
using test::ImportThunk;
using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

constexpr uint32_t kImageBase = 0x00400000;
constexpr size_t kIdata = 1;  // the section that holds the import tables

std::string H8(uint32_t value) {
  return ToUtf8(Hex8(value));
}

// .text at 0x1000 (file 0x400), .idata at 0x2000 (file 0x600, 0x600 bytes).
PeBuilder TwoSections() {
  PeBuilder b;
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".idata", 0x1000, 0x2000, 0x600, 0x600);
  return b;
}

// Runs listings against the image and adds up their failed translations.
struct Listing {
  explicit Listing(const std::vector<uint8_t>& bytes, uint64_t image_base = kImageBase)
      : reader(bytes), image(reader, image_base) {}

  Rows Descriptors() {
    RecordingSink upper;
    const ListingResult result = ListImportDescriptors(image, upper);
    notices += result.failed_translations;
    EXPECT_EQ(result.rows, upper.rows.size());
    return upper.Utf8();
  }
  Rows Thunks(uint64_t index) {
    RecordingSink lower;
    const ListingResult result = ListImportThunks(image, index, lower);
    notices += result.failed_translations;
    EXPECT_EQ(result.rows, lower.rows.size());
    return lower.Utf8();
  }

  MemoryReader reader;
  uint64_t notices = 0;
  ImageContext image;
};

const std::vector<ImportLibrary> kLibraries = {
    {"KERNEL32.dll",
     {ImportThunk::ByName(0x01A2, "ExitProcess"), ImportThunk::ByOrdinal(16),
      ImportThunk::ByOrdinal(0x7FFF1234)}},
    {"USER32.dll", {ImportThunk::ByName(0, "MessageBoxW")}, 0xFFFFFFFF, 0x12345678},
};

TEST(ImportListingTest, OneRowPerDescriptorInFileOrder) {
  PeBuilder b = TwoSections();
  test::ImportLayout layout = b.LayoutImports(kIdata, 0, kLibraries);
  Listing run(b.Bytes());
  EXPECT_EQ(run.Descriptors(),
            (Rows{{"KERNEL32.dll", H8(layout.original_first_thunk_rva[0]), "00000000", "00000000",
                   H8(layout.name_rva[0]), H8(layout.first_thunk_rva[0])},
                  {"USER32.dll", H8(layout.original_first_thunk_rva[1]), "FFFFFFFF", "12345678",
                   H8(layout.name_rva[1]), H8(layout.first_thunk_rva[1])}}));
  EXPECT_EQ(run.notices, 0u);
}

TEST(ImportListingTest, ThunksByNameAndByOrdinal) {
  PeBuilder b = TwoSections();
  test::ImportLayout layout = b.LayoutImports(kIdata, 0, kLibraries);
  const uint32_t rva = layout.original_first_thunk_rva[0];
  const uint32_t offset = b.SectionFileOffset(kIdata, rva - b.SectionRva(kIdata, 0));
  const uint32_t name_entry = LoadU32(&b.Bytes()[offset]);
  Listing run(b.Bytes());
  EXPECT_EQ(run.Thunks(0), (Rows{{H8(rva), H8(offset), H8(name_entry), "01A2", "ExitProcess"},
                                 {H8(rva + 4), H8(offset + 4), "80000010", "序号", "0010"},
                                 {H8(rva + 8), H8(offset + 8), "FFFF1234", "序号", "7FFF1234"}}));
  Rows second = run.Thunks(1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0][0], H8(layout.original_first_thunk_rva[1]));
  EXPECT_EQ(second[0][3], "0000");
  EXPECT_EQ(second[0][4], "MessageBoxW");
  EXPECT_EQ(run.notices, 0u);
}

// PE32+ thunks are 8 bytes with the ordinal flag in bit 63; bits 30-0 hold the ordinal or
// the name entry's RVA whatever bits 31-62 hold, and only 8 zero bytes end the array.
TEST(ImportListingTest, Pe32PlusThunksAreEightBytesWithTheFlagInBit63) {
  PeBuilder b = PeBuilder::Pe32Plus();
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".idata", 0x1000, 0x2000, 0x600, 0x600);
  constexpr uint64_t kHigh = 0x7FFFFFFF80000000;  // bits 31 to 62
  test::ImportLayout layout =
      b.LayoutImports(kIdata, 0,
                      {{"KERNEL32.dll",
                        {ImportThunk::ByName(0x01A2, "ExitProcess"), ImportThunk::ByOrdinal(16),
                         ImportThunk::ByName(7, "Sleep", kHigh),
                         ImportThunk::ByOrdinal(0x1234, kHigh), ImportThunk::ByOrdinal(0)}}});
  const uint32_t rva = layout.original_first_thunk_rva[0];
  const uint32_t offset = b.SectionFileOffset(kIdata, rva - b.SectionRva(kIdata, 0));
  const uint32_t exit_entry = LoadU32(&b.Bytes()[offset]);
  const uint32_t sleep_entry = LoadU32(&b.Bytes()[offset + 16]) & 0x7FFFFFFF;
  Listing run(b.Bytes(), 0x0000000140000000);
  EXPECT_EQ(run.Descriptors()[0][1], H8(rva));
  EXPECT_EQ(
      run.Thunks(0),
      (Rows{{H8(rva), H8(offset), ToUtf8(Hex16(exit_entry)), "01A2", "ExitProcess"},
            {H8(rva + 8), H8(offset + 8), "8000000000000010", "序号", "0010"},
            {H8(rva + 16), H8(offset + 16), ToUtf8(Hex16(kHigh | sleep_entry)), "0007", "Sleep"},
            {H8(rva + 24), H8(offset + 24), "FFFFFFFF80001234", "序号", "1234"},
            {H8(rva + 32), H8(offset + 32), "8000000000000000", "序号", "0000"}}));
  EXPECT_EQ(run.notices, 0u);
}

// A row the sink refuses ends the listing, and its failed translations do not count:
// only the rows taken, and what was read to find them, do.
TEST(ImportListingTest, ARefusedRowEndsTheListingUncounted) {
  PeBuilder b = TwoSections();
  test::ImportLayout layout =
      b.LayoutImports(kIdata, 0,
                      {{"A.dll",
                        {ImportThunk::ByName(1, "One"), ImportThunk::ByName(2, "Two"),
                         ImportThunk::ByName(3, "Three")}}});
  // Every name entry's RVA points past all sections.
  const uint32_t thunks = b.SectionFileOffset(kIdata, layout.original_first_thunk_rva[0] - 0x2000);
  for (uint32_t k = 0; k < 3; ++k) b.PutU32(thunks + 4 * k, 0x7000 + k);
  Listing run(b.Bytes());
  for (int64_t limit : {0, 1, 2, 3}) {
    RecordingSink lower(limit);
    const ListingResult result = ListImportThunks(run.image, 0, lower);
    EXPECT_EQ(result.rows, static_cast<uint64_t>(limit)) << limit;
    EXPECT_EQ(result.failed_translations, static_cast<uint64_t>(limit)) << limit;
    EXPECT_EQ(result.stopped, limit < 3) << limit;
    EXPECT_EQ(lower.refused, limit < 3 ? 1u : 0u) << "asked once past the limit";
  }
}

TEST(ImportListingTest, NoImportDirectoryIsNotPresentAndListsNothing) {
  PeBuilder b = TwoSections();
  Listing run(b.Bytes());
  RecordingSink sink;
  for (const ListingResult& result :
       {ListImportDescriptors(run.image, sink), ListImportThunks(run.image, 0, sink)}) {
    EXPECT_FALSE(result.present);
    EXPECT_EQ(result.rows, 0u);
    EXPECT_EQ(result.failed_translations, 0u);
  }
  EXPECT_TRUE(sink.rows.empty());
}

// A zero OriginalFirstThunk is RVA 0, which is file offset 0: the DOS header is listed as
// thunks up to its first zero 4-byte value. FirstThunk is never followed instead.
// Without OriginalFirstThunk the names come from FirstThunk, which older linkers wrote
// alone; a descriptor with neither lists nothing, where a walk from RVA 0 would list the
// DOS header's double words.
TEST(ImportListingTest, ZeroOriginalFirstThunkListsFirstThunk) {
  PeBuilder b = TwoSections();
  ImportLibrary old_linker = {"OLD.dll", {ImportThunk::ByName(1, "Fn"), ImportThunk::ByOrdinal(9)}};
  old_linker.original_first_thunk = false;
  test::ImportLayout layout =
      b.LayoutImports(kIdata, 0, {old_linker, {"B.dll", {ImportThunk::ByName(2, "Gn")}}});
  const uint32_t second = b.SectionFileOffset(kIdata, layout.descriptors_rva - 0x2000) + 20;
  b.PutU32(second, 0);       // OriginalFirstThunk
  b.PutU32(second + 16, 0);  // FirstThunk
  ASSERT_EQ(layout.original_first_thunk_rva[0], 0u);
  const uint32_t rva = layout.first_thunk_rva[0];
  const uint32_t offset = b.SectionFileOffset(kIdata, rva - 0x2000);
  Listing run(b.Bytes());
  EXPECT_EQ(run.Descriptors()[0][1], "00000000");
  EXPECT_EQ(run.Thunks(0),
            (Rows{{H8(rva), H8(offset), H8(LoadU32(&b.Bytes()[offset])), "0001", "Fn"},
                  {H8(rva + 4), H8(offset + 4), "80000009", "序号", "0009"}}));
  EXPECT_EQ(run.Thunks(1), Rows{});
  EXPECT_EQ(run.notices, 0u);
}

TEST(ImportListingTest, LongNamesAreCutAt255) {
  PeBuilder b = TwoSections();
  b.LayoutImports(kIdata, 0,
                  {{std::string(300, 'L'), {ImportThunk::ByName(7, std::string(300, 'f'))}}});
  Listing run(b.Bytes());
  EXPECT_EQ(run.Descriptors().at(0).at(0), std::string(255, 'L'));
  EXPECT_EQ(run.Thunks(0).at(0).at(4), std::string(255, 'f'));
}

TEST(ImportListingTest, NameEntryPastTheEndShowsZeroHintAndNoName) {
  PeBuilder b = TwoSections();
  b.AddSection(".far", 0x1000, 0x8000, 0x1000, 0x100000);  // raw data beyond the file
  test::ImportLayout layout = b.LayoutImports(kIdata, 0, {{"A.dll", {ImportThunk::ByOrdinal(1)}}});
  b.PutU32(b.SectionFileOffset(kIdata, layout.original_first_thunk_rva[0] - 0x2000), 0x8010);
  ASSERT_LT(b.Bytes().size(), 0x100000u);
  Listing run(b.Bytes());
  Rows rows = run.Thunks(0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "00008010");
  EXPECT_EQ(rows[0][3], "0000");
  EXPECT_EQ(rows[0][4], "");
  EXPECT_EQ(run.notices, 0u);
}

// A name entry whose offset lies just below 4 GiB: its name offset, entry + 2, wraps
// around to the start of the file like every 32-bit offset.
TEST(ImportListingTest, NameOffsetWrapsAt4GiB) {
  PeBuilder b = TwoSections();
  b.AddSection(".far", 0x2000, 0x8000, 0x2000, 0xFFFFF000);  // raw data crosses 2^32
  test::ImportLayout layout = b.LayoutImports(
      kIdata, 0, {{"A.dll", {ImportThunk::ByOrdinal(1), ImportThunk::ByOrdinal(2)}}});
  const uint32_t thunks = b.SectionFileOffset(kIdata, layout.original_first_thunk_rva[0] - 0x2000);
  b.PutU32(thunks, 0x8FFE);      // entry at 0xFFFFFFFE: name at offset 0
  b.PutU32(thunks + 4, 0x8FFF);  // entry at 0xFFFFFFFF: name at offset 1
  Listing run(b.Bytes());
  Rows rows = run.Thunks(0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][3], "0000");
  EXPECT_EQ(rows[0][4], "MZ");
  EXPECT_EQ(rows[1][4], "Z");
  EXPECT_EQ(run.notices, 0u);
}

// Walks without a terminator in the file end at the end of the file; a descriptor that
// straddles the end is shown with its missing bytes as zero.
TEST(ImportListingTest, WalksEndAtTheEndOfTheFile) {
  PeBuilder b = TwoSections();
  b.PutString(0x600, "A.dll");
  b.PutString(0x610, "B.dll");
  b.PutU32(0x620, 0x80000001);
  b.PutU32(0x624, 0x80000002);
  const uint32_t descriptors = 0x700;
  b.PutU32(descriptors + 0, 0x2020);  // OriginalFirstThunk: the two thunks at 0x620
  b.PutU32(descriptors + 12, 0x2000);
  b.PutU32(descriptors + 16, 0x2100);
  b.PutU32(descriptors + 20 + 0, 0x2300);
  b.PutU32(descriptors + 20 + 12, 0x2010);
  b.PutU32(descriptors + 20 + 16, 0x2200);
  b.SetDirectory(1, 0x2100, 0x28);
  b.Resize(descriptors + 20 + 16);  // the second descriptor loses its FirstThunk
  Listing run(b.Bytes());
  EXPECT_EQ(run.Descriptors(),
            (Rows{{"A.dll", "00002020", "00000000", "00000000", "00002000", "00002100"},
                  {"B.dll", "00002300", "00000000", "00000000", "00002010", "00000000"}}));

  // The thunks of a descriptor at the very end of the file: no zero thunk follows.
  PeBuilder t = TwoSections();
  test::ImportLayout layout = t.LayoutImports(
      kIdata, 0, {{"A.dll", {ImportThunk::ByOrdinal(1), ImportThunk::ByOrdinal(2)}}});
  t.Resize(t.SectionFileOffset(kIdata, layout.original_first_thunk_rva[0] - 0x2000) + 8);
  Listing cut(t.Bytes());
  EXPECT_EQ(cut.Thunks(0).size(), 2u);
}

// Descriptors and thunks are read where the loader maps them, record by record: a table
// that ends with its section's raw data ends there at the loader's zeros, whether a
// virtual tail or nothing follows it, although the file goes on with another section's
// bytes; a table that goes on into the next section of the image reads that section.
TEST(ImportListingTest, TablesEndWithTheRawDataThatHoldsThemAsTheLoaderSeesThem) {
  // .idata at 0x2000 (raw 0x600..0x800), then .data's raw bytes, no descriptors but never
  // zero, from 0x800; .text's raw data ends with a thunk array's last thunk.
  const auto image = [](uint32_t idata_virtual_size) {
    PeBuilder b(0xA00);
    b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
    b.AddSection(".idata", idata_virtual_size, 0x2000, 0x200, 0x600);
    b.AddSection(".data", 0x200, 0x8000, 0x200, 0x800);
    for (uint32_t at = 0x800; at < 0xA00; ++at) b.PutU8(at, static_cast<uint8_t>('A' + at % 26));
    b.PutString(0x600, "ONE.dll");
    b.PutU32(0x5FC, 0x80000001);  // the only thunk, .text's last 4 bytes
    const uint32_t descriptor = 0x800 - 20;
    b.PutU32(descriptor, 0x11FC);  // OriginalFirstThunk
    b.PutU32(descriptor + 12, 0x2000);
    b.PutU32(descriptor + 16, 0x11FC);
    b.SetDirectory(1, 0x2000 + descriptor - 0x600, 20);
    return b;
  };
  for (const uint32_t virtual_size : {0x1000u, 0x200u}) {
    const PeBuilder b = image(virtual_size);
    Listing run(b.Bytes());
    const Rows rows = run.Descriptors();
    ASSERT_EQ(rows.size(), 1u) << virtual_size;
    EXPECT_EQ(rows[0][0], "ONE.dll");
    EXPECT_EQ(run.Thunks(0), (Rows{{"000011FC", "000005FC", "80000001", "序号", "0001"}}));
    EXPECT_EQ(run.notices, 0u);
  }
  // The next section of the image starts where .idata's raw data ends: its first bytes
  // are the second descriptor, wherever the file keeps them.
  PeBuilder b = image(0x200);
  b.AddSection(".idata2", 0x200, 0x2200, 0x200, 0xA00);
  b.PutString(0xB00, "TWO.dll");
  b.PutU32(0xA00, 0x11FC);
  b.PutU32(0xA00 + 12, 0x2300);
  Listing run(b.Bytes());
  const Rows rows = run.Descriptors();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "TWO.dll");
}

// What cannot be placed raises a notice and is read at offset 0; the walk goes on.
TEST(ImportListingTest, UnplaceableAddressesRaiseOneNoticeEach) {
  {
    PeBuilder b = TwoSections();
    b.SetDirectory(1, 0x00F00000, 0x28);  // nothing is mapped there: no descriptor
    Listing run(b.Bytes());
    EXPECT_TRUE(run.Descriptors().empty());
    EXPECT_EQ(run.notices, 1u);
  }
  {
    PeBuilder b = TwoSections();
    test::ImportLayout layout =
        b.LayoutImports(kIdata, 0, {{"A.dll", {}}, {"B.dll", {ImportThunk::ByOrdinal(1)}}});
    for (int i = 0; i < 2; ++i) {
      b.PutU32(b.SectionFileOffset(kIdata, layout.descriptors_rva - 0x2000 + 20 * i + 12),
               0x00F00000 + i);
    }
    Listing run(b.Bytes());
    Rows rows = run.Descriptors();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "");
    EXPECT_EQ(rows[1][0], "");
    EXPECT_EQ(run.notices, 2u);
  }
}

}  // namespace
}  // namespace orv
