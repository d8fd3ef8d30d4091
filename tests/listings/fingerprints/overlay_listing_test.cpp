// The overlay: where it starts, and what lies there.
#include "listings/fingerprints/overlay_listing.h"

#include <gtest/gtest.h>

#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Figures;
using test::PeBuilder;

TEST(OverlayListingTest, PastTheLastRawDataAndNamedByWhatLiesThere) {
  PeBuilder b(0x600);
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "无");
  b.Resize(0x640);
  b.PutU8(0x600, 0x4D);
  auto overlay = Figures(b.Bytes(), ListOverlay);
  EXPECT_EQ(overlay.at("偏移"), "00000600");
  EXPECT_EQ(overlay.at("大小"), "64");
  EXPECT_EQ(overlay.at("前 16 字节"), "4D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(overlay.at("熵"), "0.116");
  EXPECT_EQ(overlay.at("类型"), "未知");
  b.SetDirectory(4, 0x600, 0x40);  // the security directory does not end the image
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("类型"), "证书表");
  b.SetDirectory(4, 0, 0);
  b.SetNtU32(12, 0x600);  // PointerToSymbolTable
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("类型"), "COFF 符号表");
  // A directory whose end lies in the file moves the start; one past it does not.
  b.SetDirectory(6, 0x1100, 0x120);  // at offset 0x500
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "00000620");
  b.SetDirectory(6, 0x1100, 0x200);
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "00000600");
}

}  // namespace
}  // namespace orv
