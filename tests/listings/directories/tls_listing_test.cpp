#include "listings/directories/tls_listing.h"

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

// The fields at either layout, each VA with its RVA and section, then the callbacks up to
// the zero VA.
TEST(TlsListingTest, FieldsAndCallbacksAtBothLayouts) {
  EXPECT_EQ(ListOf(test::LoaderImage(false).Bytes(), ListTls).rows,
            (Rows{{"StartAddressOfRawData", "00401100", "RVA 00001100 .text"},
                  {"EndAddressOfRawData", "00401110", "RVA 00001110 .text"},
                  {"AddressOfIndex", "00402330", "RVA 00002330 .rdata"},
                  {"AddressOfCallBacks", "00402340", "RVA 00002340 .rdata"},
                  {"SizeOfZeroFill", "00000020", ""},
                  {"Characteristics", "00300000", "ALIGN_4BYTES"},
                  {"Callback 0", "00401000", "RVA 00001000 .text"},
                  {"Callback 1", "00401040", "RVA 00001040 .text"}}));
  const Rows plus = ListOf(test::LoaderImage(true).Bytes(), ListTls).rows;
  ASSERT_EQ(plus.size(), 8u);
  EXPECT_EQ(plus[3], (std::vector<std::string>{"AddressOfCallBacks", "0000000140002340",
                                               "RVA 00002340 .rdata"}));
  EXPECT_EQ(plus[4][1], "00000020");
  EXPECT_EQ(plus[7],
            (std::vector<std::string>{"Callback 1", "0000000140001040", "RVA 00001040 .text"}));
}

// A callback array that never ends runs to the end of the file, or to the sink's bound.
TEST(TlsListingTest, EndlessCallbacksStopAtTheFileAndTheBound) {
  PeBuilder b = test::LoaderImage(false);
  const uint32_t from = test::kLoaderRdataOffset + test::kTlsCallbacksOffset;
  for (uint32_t at = from; at < 0xA00; ++at) b.PutU8(at, 0x01);
  EXPECT_EQ(ListOf(b.Bytes(), ListTls).rows.size(), 6 + (0xA00 - from) / 4);
  const test::Listed bounded = ListOf(b.Bytes(), ListTls, 10);
  EXPECT_EQ(bounded.rows.size(), 10u);
  EXPECT_TRUE(bounded.result.stopped);
}

// A callback array in no section counts one failure and lists no callback; a callback
// outside the image says so without a failure.
TEST(TlsListingTest, AddressesInNoSection) {
  PeBuilder b = test::LoaderImage(false);
  const uint32_t tls = test::kLoaderRdataOffset + test::kTlsOffset;
  b.PutU32(tls + 12, 0x00409000);
  const test::Listed nowhere = ListOf(b.Bytes(), ListTls);
  EXPECT_EQ(nowhere.rows.size(), 6u);
  EXPECT_EQ(nowhere.result.failed_translations, 1u);
  PeBuilder plus = test::LoaderImage(true);
  plus.PutU32(test::kLoaderRdataOffset + test::kTlsCallbacksOffset + 4, 0x7);  // above 4 GiB
  const Rows rows = ListOf(plus.Bytes(), ListTls).rows;
  EXPECT_EQ(rows[6], (std::vector<std::string>{"Callback 0", "0000000740001000", "无法定位地址"}));
}

TEST(TlsListingTest, Alignment) {
  EXPECT_EQ(AlignmentText(0), u"");
  EXPECT_EQ(AlignmentText(0x00100000), u"ALIGN_1BYTES");
  EXPECT_EQ(AlignmentText(0x00E00000), u"ALIGN_8192BYTES");
  EXPECT_EQ(AlignmentText(0x00F00000), u"");
}

}  // namespace
}  // namespace orv
