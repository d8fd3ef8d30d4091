// The bytes behind the rows that the hex view opens from, beyond the sections, the
// imports and the exports: the data directories, the delay-load descriptors of either
// addressing and their name tables, one thunk, the debug entries' data, the exception
// entries' functions and the relocations' slots.
#include "listings/file_map/byte_targets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/image_context.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "tests/support/loader_images.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

struct Case {
  const char* what;
  std::optional<ByteTarget> target;
  uint64_t offset, length;
  const char* name;
};

void ExpectTargets(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(c.target.has_value()) << c.what;
    EXPECT_EQ(c.target->offset, c.offset) << c.what;
    EXPECT_EQ(c.target->length, c.length) << c.what;
    EXPECT_EQ(ToUtf8(c.target->name), c.name) << c.what;
  }
}

TEST(ByteTargets, DirectoriesAndDebugDataAsTheFileMapNamesThem) {
  for (bool wide : {false, true}) {
    const PeBuilder pe = test::LoaderImage(wide);
    MemoryReader reader(pe.Bytes());
    ImageContext image(reader);
    const uint32_t rdata = test::kLoaderRdataOffset;
    const Case cases[] = {
        {"debug directory", DirectoryBytes(image, kDirectoryDebug), rdata, 28 * test::kDebugEntries,
         "调试"},
        {"exceptions", DirectoryBytes(image, kDirectoryException), rdata + test::kExceptionsOffset,
         36, "异常"},
        // At its file offset, not translated.
        {"certificates", DirectoryBytes(image, kDirectorySecurity), test::kCertificatesOffset,
         image.Directory(kDirectorySecurity)->Size, "证书表"},
        // The record, its path "C:\构建\seed.pdb" in UTF-8 and its zero.
        {"codeview", DebugDataBytes(image, 0), rdata + 0x100, 24 + 18 + 1, "调试数据 CODEVIEW"},
        {"repro", DebugDataBytes(image, 3), rdata + 0x220, 36, "调试数据 REPRO"},
    };
    ExpectTargets(cases, std::size(cases));
    // No entry, no data (the sixth entry's pointer is 0), no such row.
    EXPECT_FALSE(DirectoryBytes(image, kDirectoryExport));
    EXPECT_FALSE(DirectoryBytes(image, 16));
    EXPECT_FALSE(DebugDataBytes(image, 5));
    EXPECT_FALSE(DebugDataBytes(image, test::kDebugEntries));
  }
}

// An exception entry's function runs from BeginAddress for EndAddress less it, or for an
// ARM64 entry's FunctionLength; a relocation's slot is as wide as its type patches.
TEST(ByteTargets, ExceptionFunctionsAndRelocationSlots) {
  const PeBuilder x64 = test::LoaderImage(true);
  MemoryReader x64_reader(x64.Bytes());
  ImageContext x64_image(x64_reader);
  PeBuilder arm64 = test::LoaderImage(true);
  arm64.SetNtU16(test::kNtMachine, 0xAA64);
  const uint32_t table = test::kLoaderRdataOffset + test::kExceptionsOffset;
  // An .xdata record of FunctionLength 0x10 words, and a packed entry of 0x20 words.
  arm64.PutU32(table, 0x1000);
  arm64.PutU32(table + 4, test::kLoaderRdataRva + test::kUnwindOffset);
  arm64.PutU32(test::kLoaderRdataOffset + test::kUnwindOffset, 0x18500010);
  arm64.PutU32(table + 8, 0x1040);
  arm64.PutU32(table + 12, 0x02722081);
  arm64.PutU32(table + 16, 0x1080);
  arm64.PutU32(table + 20, 0x00000003);
  MemoryReader arm64_reader(arm64.Bytes());
  ImageContext arm64_image(arm64_reader);
  const uint64_t text = 0x400;  // RVA 0x1000
  const Case cases[] = {
      {"x64 function 1", ExceptionFunctionBytes(x64_image, 1), text + 0x40, 0x40, "函数 00001040"},
      {"arm64 xdata", ExceptionFunctionBytes(arm64_image, 0), text, 0x40, "函数 00001000"},
      {"arm64 packed", ExceptionFunctionBytes(arm64_image, 1), text + 0x40, 0x80, "函数 00001040"},
      {"HIGHLOW", RelocationTargetBytes(x64_image, 0), text + 0x10, 4, "重定位目标 00001010"},
      {"DIR64", RelocationTargetBytes(x64_image, 1), text + 0x20, 8, "重定位目标 00001020"},
  };
  ExpectTargets(cases, std::size(cases));
  // Past the rows; an ARM64 entry of the reserved form has no length; HIGHADJ, padding and
  // type 5 have no width of their own.
  EXPECT_FALSE(ExceptionFunctionBytes(x64_image, 3));
  EXPECT_FALSE(ExceptionFunctionBytes(arm64_image, 2));
  for (uint64_t row : {2, 3, 4, 6}) EXPECT_FALSE(RelocationTargetBytes(x64_image, row)) << row;
}

// The import rows' bytes are those the import table lists, read where the loader maps
// them: a table that ends with its section's raw data ends there, though the file goes on
// with another section's bytes, and one that goes on into the next section of the image
// is found where the file keeps that section.
TEST(ByteTargets, ImportRowsAreTheDescriptorsTheLoaderSees) {
  // .idata at 0x2000 (raw 0x600..0x800, no virtual tail), then .data's bytes, never zero;
  // the one descriptor fills .idata's last 20 bytes, its one thunk .text's last 4.
  PeBuilder b(0xA00);
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".idata", 0x200, 0x2000, 0x200, 0x600);
  b.AddSection(".data", 0x200, 0x8000, 0x200, 0x800);
  for (uint32_t at = 0x800; at < 0xA00; ++at) b.PutU8(at, static_cast<uint8_t>('A' + at % 26));
  b.PutString(0x600, "ONE.dll");
  b.PutU32(0x5FC, 0x80000001);
  const uint32_t descriptor = 0x800 - 20;
  b.PutU32(descriptor, 0x11FC);
  b.PutU32(descriptor + 12, 0x2000);
  b.PutU32(descriptor + 16, 0x11FC);
  b.SetDirectory(1, 0x2000 + descriptor - 0x600, 20);
  {
    MemoryReader reader(b.Bytes());
    ImageContext image(reader);
    const Case cases[] = {
        {"descriptor", ImportDescriptorBytes(image, 0), descriptor, 20, "导入描述符 ONE.dll"},
        // The thunk and the zero that the loader maps past .text's raw data.
        {"thunks", ImportThunkArrayBytes(image, 0), 0x5FC, 8, "thunk 数组 ONE.dll"},
    };
    ExpectTargets(cases, std::size(cases));
    EXPECT_FALSE(ImportDescriptorBytes(image, 1)) << "the bytes of .data are no descriptor";
  }
  // The next section of the image starts where .idata's raw data ends: its first bytes,
  // kept at the end of the file, are the second descriptor.
  b.AddSection(".idata2", 0x200, 0x2200, 0x200, 0xA00);
  b.PutString(0xB00, "TWO.dll");
  b.PutU32(0xA00, 0x11FC);
  b.PutU32(0xA00 + 12, 0x2300);
  MemoryReader reader(b.Bytes());
  ImageContext image(reader);
  const Case second[] = {
      {"second descriptor", ImportDescriptorBytes(image, 1), 0xA00, 20, "导入描述符 TWO.dll"}};
  ExpectTargets(second, std::size(second));
}

TEST(ByteTargets, DelayLoadDescriptorsOfEitherAddressingAndOneThunk) {
  for (const auto addressing : {test::DelayAddressing::kRva, test::DelayAddressing::kVa}) {
    for (bool wide : {false, true}) {
      // VAs of 32 bits hold no address of a PE32+ image above 4 GiB.
      if (wide && addressing == test::DelayAddressing::kVa) continue;
      SCOPED_TRACE(std::string(wide ? "PE32+" : "PE32") +
                   (addressing == test::DelayAddressing::kVa ? " VAs" : " RVAs"));
      PeBuilder pe = wide ? PeBuilder::Pe32Plus() : PeBuilder();
      pe.AddSection(".didat", 0x400, 0x1000, 0x400, 0x400);
      const test::DelayImportLayout layout = pe.LayoutDelayImports(
          0, 0,
          {{"USER32.dll",
            {test::ImportThunk::ByName(2, "MessageBoxW"), test::ImportThunk::ByOrdinal(9)}},
           {"OLE32.dll", {test::ImportThunk::ByOrdinal(3)}}},
          addressing);
      pe.Resize(0x800);
      MemoryReader reader(pe.Bytes());
      ImageContext image(reader);
      const auto offset_of = [](uint32_t rva) { return uint64_t{rva} - 0x1000 + 0x400; };
      const uint64_t thunk = wide ? 8 : 4;
      const Case cases[] = {
          {"descriptor 1", DelayImportDescriptorBytes(image, 1),
           offset_of(layout.descriptors_rva) + 32, 32, "延迟导入描述符 OLE32.dll"},
          {"name table 0", DelayImportNameTableBytes(image, 0), offset_of(layout.name_table_rva[0]),
           3 * thunk, "thunk 数组 USER32.dll"},
          {"thunk",
           ThunkBytes(image, layout.name_table_rva[0] + static_cast<uint32_t>(thunk), u"t"),
           offset_of(layout.name_table_rva[0]) + thunk, thunk, "t"},
      };
      ExpectTargets(cases, std::size(cases));
      // Past the all-zero descriptor that ends the table, and a thunk that no section holds.
      EXPECT_FALSE(DelayImportDescriptorBytes(image, 2));
      EXPECT_FALSE(DelayImportNameTableBytes(image, 2));
      EXPECT_FALSE(ThunkBytes(image, 0x9000, u"t"));
    }
  }
}

}  // namespace
}  // namespace orv
