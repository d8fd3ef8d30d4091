// The import hash on images the tests build: the items as the common reader makes them.
#include "listings/fingerprints/imphash_listing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Figures;
using test::ImportThunk;
using test::Md5Of;
using test::PeBuilder;

TEST(ImphashListingTest, LibraryAndFunctionPartsAsTheCommonReaderMakesThem) {
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x400);
  // Of the extensions here .dll, .sys and .ocx are dropped whatever their case, while .exe stays;
  // only the last one goes, so My.Control.Ocx keeps its inner dot.
  b.LayoutImports(0, 0,
                  {{"WS2_32.dll", {ImportThunk::ByOrdinal(3), ImportThunk::ByOrdinal(499)}},
                   {"OleAut32.DLL", {ImportThunk::ByOrdinal(2), ImportThunk::ByName(0, "Foo")}},
                   {"Driver.SYS", {ImportThunk::ByName(0, "IoCall")}},
                   {"My.Control.Ocx", {ImportThunk::ByName(0, "Get")}},
                   {"tool.exe", {ImportThunk::ByName(0, "Run"), ImportThunk::ByOrdinal(0)}},
                   {"kernel32.dll", {ImportThunk::ByOrdinal(0x7FFF0012)}},
                   {"empty.dll", {}}});
  // Ordinals 3 of ws2_32 and 2 of oleaut32 become function names; 499 has none and stays ord499.
  // Only the low 16 bits count: 0x7FFF0012 gives 0x0012, ord18.
  const std::string items =
      "ws2_32.closesocket,ws2_32.ord499,oleaut32.sysallocstring,oleaut32.foo,driver.iocall,"
      "my.control.get,tool.exe.run,kernel32.ord18";
  // Nine thunks give eight items: ordinal 0 of tool.exe adds none, and neither does empty.dll.
  // Comparing the whole map also fails on an unexpected figure.
  EXPECT_EQ(Figures(b.Bytes(), ListImphash),
            (std::map<std::string, std::string>{{"imphash", Md5Of(items)}, {"项数", "8"}}));
}

TEST(ImphashListingTest, HashesANameThatTheCellsCutWhole) {
  // Rust's mangled names run past the 255 characters of a cell; the common reader reads
  // up to 512 bytes.
  const std::string long_name = "_ZN3std" + std::string(300, 'A') + "E";
  // Past the 512-byte limit, where long_name, at 308 bytes, lies between the two limits.
  const std::string longest = std::string(600, 'b');
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x800);
  b.LayoutImports(
      0, 0, {{"std.dll", {ImportThunk::ByName(0, long_name), ImportThunk::ByName(0, longest)}}});
  // The first name is hashed whole, the second as its first 512 bytes.
  const std::string items =
      "std._zn3std" + std::string(300, 'a') + "e,std." + std::string(512, 'b');
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], Md5Of(items));
}

TEST(ImphashListingTest, EmptyWithoutImportsOrWithOnlyEmptyLibraries) {
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x400);
  // No import directory has been laid out yet.
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], "");
  // Now there is a descriptor, but without thunks it yields no item, and the figure stays empty
  // instead of being the MD5 of an empty text.
  b.LayoutImports(0, 0, {{"a.dll", {}}});
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], "");
}

}  // namespace
}  // namespace orv
