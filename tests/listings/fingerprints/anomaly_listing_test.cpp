/*
 * Starts from an image that gives no anomaly rows, alters it and checks which rows appear. Plain
 * builds that image, Anomalies runs ListAnomalies over its bytes and returns the rows as text, and
 * the time is passed in as kNow so that the result does not depend on the clock. A rule that fires
 * on Plain itself would break the first test and the exact comparisons in the last one.
 */
#include "listings/fingerprints/anomaly_listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "listings/fingerprints/checksum_listing.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::ImportThunk;
using test::PeBuilder;
using Rows = std::vector<std::vector<std::string>>;

// The time stamp case uses 0x60000001, one second later, so the two values must be changed
// together.
constexpr uint64_t kNow = 0x60000000;  // 2021

// A plain image with nothing unusual: an executable .text holding the entry point, a
// data section after it, an import, SizeOfImage to the end of .data, a time stamp in the
// past, no checksum and nothing past the sections.
PeBuilder Plain() {
  PeBuilder b(0x800);
  b.SetNtU32(test::kNtSectionAlignment, 0x1000);
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020);
  b.AddSection(".data", 0x300, 0x2000, 0x200, 0x600, 0xC0000040);
  b.LayoutImports(1, 0, {{"kernel32.dll", {ImportThunk::ByName(1, "ExitProcess")}}});
  b.SetNtU32(test::kNtAddressOfEntryPoint, 0x1010);
  // .data ends at 0x2300, which the section alignment of 0x1000 rounds up to 0x3000.
  b.SetNtU32(test::kNtSizeOfImage, 0x3000);
  b.SetTimeDateStamp(0x50000000);
  return b;
}

Rows Anomalies(const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  test::RecordingSink sink;
  ListAnomalies(image, sink, kNow);
  return sink.Utf8();
}

TEST(AnomalyListingTest, APlainImageHasNone) {
  EXPECT_EQ(Anomalies(Plain().Bytes()), Rows{});
}

TEST(AnomalyListingTest, EachShapeGivesItsRowWithItsNumbers) {
  // The first column is matched against what and the second against numbers; a null numbers asks
  // only that the row is there.
  struct Case {
    const char* what;
    std::function<void(PeBuilder&)> change;
    const char* numbers;
  };
  // In a section header, offset 36 holds the flags and 16 the raw size. For the section count,
  // 1672 bytes follow the table's start at 0x178: 41 whole headers and 32 bytes of another, and
  // the row counts 42.
  const Case cases[] = {
      {"区段既可写又可执行",
       [](PeBuilder& b) { b.PutU32(b.SectionHeaderOffset(0) + 36, 0xE0000020); },
       "区段 .text 标志 E0000020"},
      {"区段的原始数据超出文件末尾",
       [](PeBuilder& b) { b.PutU32(b.SectionHeaderOffset(1) + 16, 0x400); },
       "区段 .data 原始数据 00000600–00000A00 文件大小 2048"},
      {"区段的熵高于 7.2",
       [](PeBuilder& b) {
         // 167 is odd, so i * 167 takes each byte value once in 256 steps and twice in 0x200, an
         // even spread with an entropy of exactly 8. It also overwrites the import data in .data.
         for (uint32_t i = 0; i < 0x200; ++i) b.PutU8(0x600 + i, static_cast<uint8_t>(i * 167));
       },
       "区段 .data 熵 8.000"},
      {"区段没有原始数据，虚拟大小却超过 1 MiB",
       [](PeBuilder& b) {
         b.AddSection(".bss", 0x200000, 0x3000, 0, 0, 0xC0000080);
         // Raised to the end of .bss, 0x3000 + 0x200000, so that SizeOfImage still agrees with the
         // sections.
         b.SetNtU32(test::kNtSizeOfImage, 0x203000);
       },
       "区段 .bss 虚拟大小 00200000"},
      {"入口点不在任何区段内",
       [](PeBuilder& b) { b.SetNtU32(test::kNtAddressOfEntryPoint, 0x9000); }, "入口点 00009000"},
      {"入口点所在的区段不可执行",
       [](PeBuilder& b) { b.PutU32(b.SectionHeaderOffset(0) + 36, 0x40000040); },
       "入口点 00001010 区段 .text 标志 40000040"},
      {"入口点在最后一个区段",
       [](PeBuilder& b) { b.SetNtU32(test::kNtAddressOfEntryPoint, 0x2010); },
       "入口点 00002010 区段 .data"},
      {"NumberOfSections 多于文件里的区段头",
       [](PeBuilder& b) { b.SetNtU16(test::kNtNumberOfSections, 0x4000); },
       "NumberOfSections 16384 读到 42"},
      {"SizeOfImage 与最后区段的末尾不符",
       [](PeBuilder& b) { b.SetNtU32(test::kNtSizeOfImage, 0x2300); },
       "SizeOfImage 00002300 区段末尾按 SectionAlignment 对齐为 00003000"},
      {"有入口点却没有导入表", [](PeBuilder& b) { b.SetDirectory(1, 0, 0); }, "入口点 00001010"},
      {"时间戳为 0", [](PeBuilder& b) { b.SetTimeDateStamp(0); },
       "TimeDateStamp 00000000 (1970-01-01 00:00:00)"},
      {"时间戳在将来", [](PeBuilder& b) { b.SetTimeDateStamp(0x60000001); },
       "TimeDateStamp 60000001 (2021-01-14 08:25:37)"},
      {"校验和已设置但不正确", [](PeBuilder& b) { b.SetNtU32(test::kNtCheckSum, 1); }, nullptr},
      {"有附加数据 (overlay)", [](PeBuilder& b) { b.Resize(0x810); }, "偏移 00000800 大小 16"},
  };
  for (const Case& c : cases) {
    PeBuilder b = Plain();
    c.change(b);
    const Rows rows = Anomalies(b.Bytes());
    bool found = false;
    // Other rows are allowed, since one change can break several rules: an entry point at 0x2010
    // is in the last section, and that section is not executable either.
    for (const auto& row : rows) {
      if (row[0] != c.what) continue;
      found = true;
      if (c.numbers != nullptr) {
        EXPECT_EQ(row[1], c.numbers) << c.what;
      }
    }
    EXPECT_TRUE(found) << c.what << ": " << rows.size() << " rows";
  }
}

TEST(AnomalyListingTest, ARightChecksumAndAnEmptyImportTableAndTlsCallbacks) {
  PeBuilder b = Plain();
  MemoryReader reader(b.Bytes());
  // The sum is given the file offset of the checksum field, with the NT headers at 0x80, because
  // the field cannot count towards the value stored in it.
  b.SetNtU32(test::kNtCheckSum, ComputeImageChecksum(reader, 0x80 + test::kNtCheckSum));
  EXPECT_EQ(Anomalies(b.Bytes()), Rows{});

  // A TLS directory in .data whose callback array holds one VA.
  PeBuilder tls = Plain();
  tls.SetDirectory(9, 0x2000, 24);
  // The field holds a VA: base 0x400000 plus RVA 0x2100, which .data keeps at file offset 0x700,
  // where the next line puts the callback.
  tls.PutU32(0x600 + 12, 0x00400000 + 0x2100);  // AddressOfCallBacks
  tls.PutU32(0x700, 0x00401000);
  EXPECT_EQ(Anomalies(tls.Bytes()), (Rows{{"有 TLS 回调", "AddressOfCallBacks 0000000000402100"}}));
  // The directory and its array address stay; a zero in the first slot ends the array before any
  // callback, so no row is due.
  tls.PutU32(0x700, 0);  // an empty array
  EXPECT_EQ(Anomalies(tls.Bytes()), Rows{});

  PeBuilder empty = Plain();
  // A descriptor of 20 zero bytes ends the table, so zeroing the first one leaves a directory that
  // is present but lists no library, which has a row of its own.
  const std::vector<uint8_t> zeros(20, 0);
  empty.PutBytes(empty.SectionFileOffset(1, 0), zeros.data(), zeros.size());
  EXPECT_EQ(Anomalies(empty.Bytes()), (Rows{{"导入表里没有任何库", "入口点 00001010"}}));
}

}  // namespace
}  // namespace orv
