#include "listings/directories/bound_import_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/listings/listed.h"
#include "tests/support/loader_images.h"

namespace orv {
namespace {

using test::ListOf;
using test::PeBuilder;
using test::Rows;

const Rows kBound = {{"模块", "5F3E2A10", "0028", "0001", "KERNEL32.dll"},
                     {"转发", "5F3E2A11", "0035", "0000", "USER32.dll"},
                     {"模块", "5F3E2A12", "0040", "0000", "NTDLL.DLL"}};

// Descriptors and their forwarder references up to the all-zero descriptor, in the headers
// where binding tools put them.
TEST(BoundImportListingTest, ModulesAndForwarders) {
  for (bool plus : {false, true}) {
    EXPECT_EQ(ListOf(test::LoaderImage(plus).Bytes(), ListBoundImports).rows, kBound);
  }
}

// Size bounds the walk, a forwarder count included; a zero record counted as a forwarder
// is still listed, as the count says it is one.
TEST(BoundImportListingTest, SizeAndCountsBoundTheWalk) {
  struct Case {
    uint32_t size;
    uint16_t first_count;
    size_t rows;
  };
  for (const Case c : {Case{16, 1, 2}, Case{15, 1, 1}, Case{0x50, 3, 4}, Case{0xFFFFFFFF, 1, 3}}) {
    PeBuilder b = test::LoaderImage(false);
    b.PutU16(test::kBoundImportsOffset + 6, c.first_count);
    b.SetDirectory(11, test::kBoundImportsOffset, c.size);
    const Rows rows = ListOf(b.Bytes(), ListBoundImports).rows;
    EXPECT_EQ(rows.size(), c.rows) << c.size << " " << c.first_count;
  }
}

// A forwarder count that reaches past the end of the file stops there.
TEST(BoundImportListingTest, EndlessForwardersStopAtTheFile) {
  PeBuilder b = test::LoaderImage(false);
  b.PutU16(test::kBoundImportsOffset + 6, 0xFFFF);
  b.SetDirectory(11, test::kBoundImportsOffset, 0xFFFFFFFF);
  EXPECT_EQ(ListOf(b.Bytes(), ListBoundImports).rows.size(),
            (0xA00 - test::kBoundImportsOffset) / 8);
}

}  // namespace
}  // namespace orv
