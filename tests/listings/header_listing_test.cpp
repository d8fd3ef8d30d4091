/*
 * Checks the file header, optional header and data directory listings on PE images built in
 * memory. Most tests patch fields at known offsets, run a listing through Listed and compare the
 * text cells of the rows it returns. The optional header's expected rows come from a layout table
 * kept here, built once for PE32 and once for PE32+, so they do not depend on the listing's own
 * table. The last test calls the listings directly, since it needs sinks that refuse rows.
 */
#include "listings/header_listing.h"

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

using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

// Both checks in here apply to every test that goes through it: the count a listing returns must
// match the rows its sink holds, and no failed translation may be counted, not even for a
// directory whose RVA lies in no section.
Rows Listed(const std::vector<uint8_t>& bytes, ListingResult (*list)(ImageContext&, RowSink&),
            uint64_t image_base = 0x00400000) {
  MemoryReader reader(bytes);
  ImageContext image(reader, image_base);
  RecordingSink sink;
  const ListingResult result = list(image, sink);
  EXPECT_EQ(result.rows, sink.rows.size());
  EXPECT_EQ(result.failed_translations, 0u);
  return sink.Utf8();
}

Rows FileHeader(const std::vector<uint8_t>& bytes) {
  return Listed(bytes, ListFileHeader);
}
Rows OptionalHeader(const std::vector<uint8_t>& bytes) {
  return Listed(bytes, ListOptionalHeader);
}
// The base goes to the image context alone. The expected rows hold RVAs and file offsets, so they
// stay the same under either base.
Rows Directories(const std::vector<uint8_t>& bytes, uint64_t image_base = 0x00400000) {
  return Listed(bytes, ListDataDirectories, image_base);
}

TEST(FileHeaderListing, GivesEveryFieldThenEachCharacteristicsBit) {
  PeBuilder b;
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".data", 0x200, 0x2000, 0x200, 0x600);
  b.SetTimeDateStamp(0x5F3E2A10);
  b.SetNtU32(12, 0x00012345);  // PointerToSymbolTable
  b.SetNtU32(16, 0x00000077);  // NumberOfSymbols
  // 0xA102 has bits 1, 8, 13 and 15 set, a mix of both bytes, so swapped bytes or a shifted bit
  // order would show.
  b.SetNtU16(test::kNtCharacteristics, 0xA102);
  Rows rows = FileHeader(b.Bytes());
  // Seven field rows come first, then the sixteen bit rows. The assert guards the indexing below,
  // which reads up to row 22.
  ASSERT_EQ(rows.size(), 7u + 16u);
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 7),
            (Rows{{"Machine", "014C", "i386"},
                  {"NumberOfSections", "0002", ""},
                  {"TimeDateStamp", "5F3E2A10", "2020-08-20 07:45:20 UTC"},
                  {"PointerToSymbolTable", "00012345", ""},
                  {"NumberOfSymbols", "00000077", ""},
                  {"SizeOfOptionalHeader", "00E0", ""},
                  {"Characteristics", "A102", ""}}));
  // One row per bit, in bit order, set or clear.
  const std::vector<std::string> names = {"IMAGE_FILE_RELOCS_STRIPPED",
                                          "IMAGE_FILE_EXECUTABLE_IMAGE",
                                          "IMAGE_FILE_LINE_NUMS_STRIPPED",
                                          "IMAGE_FILE_LOCAL_SYMS_STRIPPED",
                                          "IMAGE_FILE_AGGRESSIVE_WS_TRIM",
                                          "IMAGE_FILE_LARGE_ADDRESS_AWARE",
                                          "IMAGE_FILE_16BIT_MACHINE",
                                          "IMAGE_FILE_BYTES_REVERSED_LO",
                                          "IMAGE_FILE_32BIT_MACHINE",
                                          "IMAGE_FILE_DEBUG_STRIPPED",
                                          "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP",
                                          "IMAGE_FILE_NET_RUN_FROM_SWAP",
                                          "IMAGE_FILE_SYSTEM",
                                          "IMAGE_FILE_DLL",
                                          "IMAGE_FILE_UP_SYSTEM_ONLY",
                                          "IMAGE_FILE_BYTES_REVERSED_HI"};
  for (size_t bit = 0; bit < 16; ++bit) {
    // Bit 8, for instance, is row 15: its mask cell reads 0100, and 0xA102 >> 8 is 0xA1, whose low
    // bit is 1, so the row must say set.
    const std::vector<std::string>& row = rows[7 + bit];
    EXPECT_EQ(row[0], names[bit]);
    EXPECT_EQ(row[1], ToUtf8(Hex4(1u << bit)));
    EXPECT_EQ(row[2], (0xA102 >> bit) & 1 ? "已设置" : "未设置") << row[0];
  }
}

TEST(FileHeaderListing, NamesTheMachine) {
  // Zero is a machine value with a name of its own, UNKNOWN, while a value outside the listing's
  // names, such as 0x1234, gives the general text for unknown.
  const struct {
    uint16_t machine;
    const char* name;
  } cases[] = {{0x014C, "i386"},    {0x8664, "AMD64"},   {0xAA64, "ARM64"}, {0x01C4, "ARMNT"},
               {0x0000, "UNKNOWN"}, {0xA641, "ARM64EC"}, {0x1234, "未知"}};
  for (const auto& c : cases) {
    PeBuilder b;
    b.SetNtU16(test::kNtMachine, c.machine);
    EXPECT_EQ(FileHeader(b.Bytes())[0][2], c.name) << c.machine;
  }
}

// The optional header's fields as the format lays them out: name, offset from Magic, size.
struct Field {
  const char* name;
  uint32_t offset;
  uint32_t size;
};

// The format's layout: PE32+ has no BaseOfData, a 64-bit ImageBase over it and the PE32
// ImageBase, and 64-bit stack and heap sizes, which move the last two fields.
std::vector<Field> OptionalFields(bool plus) {
  std::vector<Field> fields = {
      {"Magic", 0, 2},
      {"MajorLinkerVersion", 2, 1},
      {"MinorLinkerVersion", 3, 1},
      {"SizeOfCode", 4, 4},
      {"SizeOfInitializedData", 8, 4},
      {"SizeOfUninitializedData", 12, 4},
      {"AddressOfEntryPoint", 16, 4},
      {"BaseOfCode", 20, 4},
  };
  // Both branches fill offsets 24 to 31, either with one 8-byte field or with two of 4 bytes, so
  // the fields from 32 on can share one table.
  if (plus) {
    fields.push_back({"ImageBase", 24, 8});
  } else {
    fields.push_back({"BaseOfData", 24, 4});
    fields.push_back({"ImageBase", 28, 4});
  }
  const std::vector<Field> middle = {
      {"SectionAlignment", 32, 4},
      {"FileAlignment", 36, 4},
      {"MajorOperatingSystemVersion", 40, 2},
      {"MinorOperatingSystemVersion", 42, 2},
      {"MajorImageVersion", 44, 2},
      {"MinorImageVersion", 46, 2},
      {"MajorSubsystemVersion", 48, 2},
      {"MinorSubsystemVersion", 50, 2},
      {"Win32VersionValue", 52, 4},
      {"SizeOfImage", 56, 4},
      {"SizeOfHeaders", 60, 4},
      {"CheckSum", 64, 4},
      {"Subsystem", 68, 2},
      {"DllCharacteristics", 70, 2},
  };
  fields.insert(fields.end(), middle.begin(), middle.end());
  // With 4-byte sizes the four fields start at 72, 76, 80 and 84, and the last two at 88 and 92,
  // ending at 96. With 8-byte sizes they start at 72, 80, 88 and 96, then 104 and 108, ending at
  // 112.
  const uint32_t size = plus ? 8 : 4;
  fields.push_back({"SizeOfStackReserve", 72, size});
  fields.push_back({"SizeOfStackCommit", 72 + size, size});
  fields.push_back({"SizeOfHeapReserve", 72 + 2 * size, size});
  fields.push_back({"SizeOfHeapCommit", 72 + 3 * size, size});
  fields.push_back({"LoaderFlags", 72 + 4 * size, 4});
  fields.push_back({"NumberOfRvaAndSizes", 76 + 4 * size, 4});
  return fields;
}

// Every byte of the optional header distinct, 0x10 + its offset, so that a field read at
// the wrong place or width shows other digits; Magic is written over it.
TEST(OptionalHeaderListing, GivesEveryFieldInTheFormatsOrderAtItsOffsetAndWidth) {
  for (bool plus : {false, true}) {
    PeBuilder b = plus ? PeBuilder::Pe32Plus() : PeBuilder();
    const uint32_t optional = b.Lfanew() + test::kNtMagic;
    // Starts at 2 to keep the builder's Magic, which tells the two formats apart. 112 is the end
    // of the PE32+ fields; in PE32 the last 16 bytes fall on the first two directory entries.
    // NumberOfRvaAndSizes gets a huge value too, which must not change the rows of this listing.
    for (uint32_t i = 2; i < 112; ++i) b.PutU8(optional + i, static_cast<uint8_t>(0x10 + i));
    Rows rows = OptionalHeader(b.Bytes());
    const std::vector<Field> fields = OptionalFields(plus);
    ASSERT_EQ(rows.size(), fields.size()) << plus;
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string want;
      // Fields are little-endian, so the digits are built from the last byte down. SizeOfCode at
      // offset 4 holds the bytes 14 15 16 17 and must read 17161514.
      for (uint32_t k = fields[i].size; k-- > 0;) {
        const uint32_t at = fields[i].offset + k;
        // The two bytes of Magic are not part of the pattern, so they are taken from its value:
        // 0x010B gives 01 for offset 1 and 0B for offset 0.
        const uint32_t byte = at < 2 ? (plus ? 0x020B : 0x010B) >> (8 * at) & 0xFF : 0x10 + at;
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        want += digits;
      }
      EXPECT_EQ(rows[i][0], fields[i].name) << plus;
      EXPECT_EQ(rows[i][1], want) << fields[i].name << " " << plus;
    }
    EXPECT_EQ(rows[0][2], plus ? "PE32+" : "PE32");
  }
}

TEST(OptionalHeaderListing, GivesVersionsSubsystemAndDllCharacteristicsTheirMeaning) {
  PeBuilder b;
  const uint32_t optional = b.Lfanew() + test::kNtMagic;
  b.PutU8(optional + 2, 2);  // linker 2.40
  b.PutU8(optional + 3, 40);
  b.PutU16(optional + 40, 6);  // OS 6.1
  b.PutU16(optional + 42, 1);
  // The minor image version at offset 46 is not written, so the expected 10.0 relies on the
  // builder leaving it zero.
  b.PutU16(optional + 44, 10);  // image 10.0
  b.PutU16(optional + 48, 5);   // subsystem 5.2
  b.PutU16(optional + 50, 2);
  // Lists the header again on each call, because b is captured by reference and patched between
  // calls. The fallback text keeps a missing row apart from a row whose meaning is empty.
  const auto meaning = [&b](const std::string& name) {
    for (const std::vector<std::string>& row : OptionalHeader(b.Bytes())) {
      if (row[0] == name) return row[2];
    }
    return std::string("(no row)");
  };
  // The major row carries the whole version in decimal, and the minor row's meaning stays empty.
  EXPECT_EQ(meaning("MajorLinkerVersion"), "2.40");
  EXPECT_EQ(meaning("MinorLinkerVersion"), "");
  EXPECT_EQ(meaning("MajorOperatingSystemVersion"), "6.1");
  EXPECT_EQ(meaning("MajorImageVersion"), "10.0");
  EXPECT_EQ(meaning("MajorSubsystemVersion"), "5.2");
  EXPECT_EQ(meaning("SizeOfImage"), "");

  const struct {
    uint16_t subsystem;
    const char* name;
  } subsystems[] = {{2, "WINDOWS_GUI"},      {3, "WINDOWS_CUI"}, {1, "NATIVE"},
                    {10, "EFI_APPLICATION"}, {0, "UNKNOWN"},     {4, "未知"}};
  for (const auto& s : subsystems) {
    b.SetNtU16(test::kNtSubsystem, s.subsystem);
    EXPECT_EQ(meaning("Subsystem"), s.name) << s.subsystem;
  }

  // Names are joined from the lowest bit up: 0x0140 is 0x0040 and 0x0100, hence DYNAMIC_BASE
  // before NX_COMPAT. The third and fourth values share no bit and between them cover each flag
  // named here.
  const struct {
    uint16_t flags;
    const char* names;
  } flags[] = {
      {0x0000, ""},
      {0x0140, "DYNAMIC_BASE | NX_COMPAT"},
      {0xC160, "HIGH_ENTROPY_VA | DYNAMIC_BASE | NX_COMPAT | GUARD_CF | TERMINAL_SERVER_AWARE"},
      {0x3E80, "FORCE_INTEGRITY | NO_ISOLATION | NO_SEH | NO_BIND | APPCONTAINER | WDM_DRIVER"},
      {0x0011, "0x0001 | 0x0010"},  // reserved bits have no name
  };
  for (const auto& f : flags) {
    // DllCharacteristics is the 16-bit field right after Subsystem, hence the + 2.
    b.SetNtU16(test::kNtSubsystem + 2, f.flags);
    EXPECT_EQ(meaning("DllCharacteristics"), f.names) << f.flags;
  }
}

// .text at RVA 0x1000 and .data at 0x2000, each 0x1000 bytes of address space.
PeBuilder DirectoryImage(bool plus) {
  // Each section has only 0x200 bytes of raw data for its 0x1000 of address space, so an RVA can
  // lie in a section and still have no bytes in the file.
  PeBuilder b = plus ? PeBuilder::Pe32Plus() : PeBuilder();
  b.AddSection(".text", 0x1000, 0x1000, 0x200, 0x400);
  b.AddSection(".data", 0x1000, 0x2000, 0x200, 0x600);
  return b;
}

TEST(DataDirectoryListing, OneRowPerEntryWithItsNameAndWhereItLies) {
  const std::vector<std::string> names = {
      "导出表",   "导入表", "资源",     "异常",     "安全", "重定位",   "调试", "版权",
      "全局指针", "TLS",    "载入配置", "绑定导入", "IAT",  "延迟导入", "COM",  "保留"};
  for (bool plus : {false, true}) {
    PeBuilder b = DirectoryImage(plus);
    for (int i = 0; i < 16; ++i) {
      // By default entry i lies in .text with an RVA and size of its own, so rows in the wrong
      // order would show. The calls below then replace the entries that cover special cases.
      b.SetDirectory(i, 0x1000 + 0x100 * static_cast<uint32_t>(i), 0x10 + static_cast<uint32_t>(i));
    }
    b.SetDirectory(2, 0x2010, 0x20);   // in .data
    b.SetDirectory(3, 0x9000, 0x20);   // in no section
    b.SetDirectory(4, 0x00012000, 8);  // Security: a file offset
    b.SetDirectory(5, 0, 0);           // absent
    b.SetDirectory(6, 0x0010, 0x1C);   // in the headers
    b.SetDirectory(15, 0, 0);          // absent
    Rows rows = Directories(b.Bytes(), plus ? 0x140000000 : 0x00400000);
    ASSERT_EQ(rows.size(), 16u) << plus;
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rows[i][0], names[i]);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"导出表", "00001000", "00000010", ".text"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"导入表", "00001100", "00000011", ".text"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"资源", "00002010", "00000020", ".data"}));
    EXPECT_EQ(rows[3][3], "无法定位地址");
    // 0x12000 lies in no section, just like entry 3, but the security entry is not looked up as an
    // RVA and so gets the file offset text.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"安全", "00012000", "00000008", "文件偏移"}));
    // RVA 0 would fall in the headers as 0x0010 does in entry 6, yet an absent entry must leave
    // the location cell empty.
    EXPECT_EQ(rows[5], (std::vector<std::string>{"重定位", "00000000", "00000000", ""}));
    EXPECT_EQ(rows[6][3], "IMAGE_DOS_HEADER");
    // 0x1D00 is 0xD00 into .text, past its raw data, so the section has to be found by its virtual
    // size.
    EXPECT_EQ(rows[13], (std::vector<std::string>{"延迟导入", "00001D00", "0000001D", ".text"}));
    EXPECT_EQ(rows[15][3], "");
  }
}

// NumberOfRvaAndSizes decides how many rows, up to the sixteen entries the format has.
TEST(DataDirectoryListing, RowsFollowNumberOfRvaAndSizesUpToSixteen) {
  const struct {
    uint32_t count;
    size_t rows;
  } cases[] = {{0, 0}, {1, 1}, {5, 5}, {16, 16}, {17, 16}, {0xFFFFFFFF, 16}};
  for (bool plus : {false, true}) {
    for (const auto& c : cases) {
      PeBuilder b = DirectoryImage(plus);
      // Fills the last entry the format has, so that the counts 16, 17 and 0xFFFFFFFF can show
      // that the rows reach it and stop there.
      b.SetDirectory(15, 0x1000, 4);
      b.SetNumberOfRvaAndSizes(c.count);
      Rows rows = Directories(b.Bytes());
      EXPECT_EQ(rows.size(), c.rows) << c.count << " " << plus;
      if (c.rows == 16) {
        EXPECT_EQ(rows[15][1], "00001000");
        // An empty security entry gets no location text, although a filled one is marked as a file
        // offset.
        EXPECT_EQ(rows[4], (std::vector<std::string>{"安全", "00000000", "00000000", ""}));
      }
    }
  }
}

// A sink that takes no more stops each header listing, with the rows taken so far.
TEST(HeaderListings, StopWhereTheSinkStops) {
  PeBuilder b = DirectoryImage(false);
  MemoryReader reader(b.Bytes());
  ImageContext image(reader, 0x00400000);
  // A limit of 0 has the very first row refused, and 3 has the fourth; each listing has more rows
  // than that.
  for (int64_t limit : {0, 3}) {
    RecordingSink file_header(limit), optional(limit), directories(limit);
    const ListingResult results[] = {ListFileHeader(image, file_header),
                                     ListOptionalHeader(image, optional),
                                     ListDataDirectories(image, directories)};
    for (const ListingResult& r : results) {
      EXPECT_TRUE(r.stopped);
      EXPECT_EQ(r.rows, static_cast<uint64_t>(limit));
    }
    // One refusal for each of the three sinks: a listing that went on offering rows after being
    // refused would raise the sum.
    EXPECT_EQ(file_header.refused + optional.refused + directories.refused, 3u);
  }
}

}  // namespace
}  // namespace orv
