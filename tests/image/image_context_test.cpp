/*
 * Checks which data directories an ImageContext reports and which image base its address map uses.
 * Each case builds a small PE image in memory, hands it to the context through a MemoryReader, and
 * compares the answer with a table of expected results.
 */
#include "image/image_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/file_reader.h"
#include "image/pe_format.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

// One rule for every entry: absent when both fields are 0 or when it lies past
// NumberOfRvaAndSizes, except that the export and import entries are read whatever the
// count.
TEST(ImageContext, ADirectoryIsAbsentWhenZeroOrPastTheCountButForExportAndImport) {
  for (bool plus : {false, true}) {
    for (int index = 0; index < kDataDirectoryCount; ++index) {
      // Built anew for each index because two counts depend on it. Entry 5 is present with a count
      // of 6 and absent with 5, while entry 1 is still present with a count of 1 or 0.
      const struct {
        uint32_t count, rva, size;
        bool present;
      } cases[] = {
          {16, 0x2000, 0x28, true},
          {16, 0, 0x28, true},
          {16, 0x2000, 0, true},
          {16, 0, 0, false},
          {static_cast<uint32_t>(index) + 1, 0x2000, 0x28, true},
          {static_cast<uint32_t>(index), 0x2000, 0x28, index <= kDirectoryImport},
          {0, 0x2000, 0x28, index <= kDirectoryImport},
          {0xFFFFFFFF, 0x2000, 0x28, true},
      };
      for (const auto& c : cases) {
        PeBuilder b = plus ? PeBuilder::Pe32Plus() : PeBuilder();
        b.SetNumberOfRvaAndSizes(c.count);
        b.SetDirectory(index, c.rva, c.size);
        MemoryReader reader(b.Bytes());
        const ImageContext image(reader);
        const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(index);
        ASSERT_EQ(entry.has_value(), c.present)
            << "entry " << index << ", count " << c.count << (plus ? ", PE32+" : "");
        if (entry) {
          EXPECT_EQ(entry->VirtualAddress, c.rva);
          EXPECT_EQ(entry->Size, c.size);
        }
      }
    }
  }
  PeBuilder b;
  MemoryReader reader(b.Bytes());
  // An index outside the table, on either side, gives no entry instead of reading neighbouring
  // header bytes.
  EXPECT_FALSE(ImageContext(reader).Directory(-1));
  EXPECT_FALSE(ImageContext(reader).Directory(kDataDirectoryCount));
}

// The header's image base translates, unless a signature check fails: then 0 does.
TEST(ImageContext, TranslatesWithTheHeadersImageBaseOnlyWhenTheSignaturesPass) {
  PeBuilder b;
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x200);
  std::vector<uint8_t> no_pe = b.Bytes();
  // The builder puts the NT headers at 0x80, so this turns "PE" into "XE" and leaves the MZ check
  // passing.
  no_pe[0x80] = 'X';
  std::vector<uint8_t> no_mz = b.Bytes();
  no_mz[0] = 'X';
  const struct {
    const std::vector<uint8_t>& bytes;
    bool pass;
  } cases[] = {{b.Bytes(), true}, {no_pe, false}, {no_mz, false}};
  for (const auto& c : cases) {
    MemoryReader reader(c.bytes);
    ImageContext image(reader);
    EXPECT_EQ(image.SignaturesPass(), c.pass);
    EXPECT_EQ(image.Map().ImageBase(), c.pass ? 0x00400000u : 0u);
    // A base given by the caller is used as it is, even for the two images whose signatures fail.
    MemoryReader again(c.bytes);
    EXPECT_EQ(ImageContext(again, 0x10000000).Map().ImageBase(), 0x10000000u);
  }
}

}  // namespace
}  // namespace orv
