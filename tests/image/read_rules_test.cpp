#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/header_summary.h"
#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "tests/support/counting_reader.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

std::vector<uint8_t> Sequence(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(ReadZeroFilledTest, BytesPastTheEndReadAsZero) {
  const std::vector<uint8_t> bytes = Sequence(10);
  MemoryReader reader(bytes);
  struct {
    uint64_t offset;
    size_t delivered;
  } const cases[] = {{0, 10}, {6, 4}, {9, 1}, {10, 0}, {11, 0}, {UINT64_MAX - 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), uint8_t{0xAA});
    EXPECT_EQ(reader.ReadAt(c.offset, out, sizeof out), std::min<size_t>(c.delivered, 8));
    ReadZeroFilled(reader, c.offset, out, sizeof out);
    for (size_t i = 0; i < sizeof out; ++i) {
      const bool inside = c.offset < bytes.size() && i < bytes.size() - c.offset;
      uint8_t expected = inside ? bytes[c.offset + i] : 0;
      EXPECT_EQ(out[i], expected) << "byte " << i;
    }
  }
}

// The cache must deliver exactly what the file it wraps delivers, across block edges,
// evictions and the end of the file.
TEST(BlockCacheReaderTest, DeliversWhatTheFileDelivers) {
  const std::vector<uint8_t> bytes = Sequence(10 * 64 * 1024 + 123);
  MemoryReader plain(bytes);
  BlockCacheReader cached(plain);
  EXPECT_EQ(cached.Size(), bytes.size());
  std::mt19937 rng(7);
  std::vector<uint8_t> a(70 * 1024), b(70 * 1024);
  for (int i = 0; i < 3000; ++i) {
    uint64_t offset = rng() % (bytes.size() + 100);
    if (i % 5 == 0) offset = (offset / (64 * 1024)) * 64 * 1024 - rng() % 8;  // near an edge
    size_t size = i % 50 == 0 ? 64 * 1024 + rng() % 4096 : rng() % 300;
    std::fill(a.begin(), a.end(), 0x11);
    std::fill(b.begin(), b.end(), 0x11);
    size_t got = cached.ReadAt(offset, a.data(), size);
    size_t want = plain.ReadAt(offset, b.data(), size);
    ASSERT_EQ(got, want) << "offset " << offset << " size " << size;
    ASSERT_EQ(a, b) << "offset " << offset << " size " << size;
  }
  // Small reads one after another, as listings make them: most stay inside the block read
  // last, some cross into the next one or past the end of the file.
  for (uint64_t offset = 0; offset < bytes.size() + 20;) {
    const size_t size = 1 + offset % 13;
    // Buffers a little longer than the read, so that a write past it shows too.
    std::array<uint8_t, 16> small_a, small_b;
    small_a.fill(0x11);
    small_b.fill(0x11);
    ASSERT_EQ(cached.ReadAt(offset, small_a.data(), size),
              plain.ReadAt(offset, small_b.data(), size))
        << "offset " << offset;
    ASSERT_EQ(small_a, small_b) << "offset " << offset;
    offset += size;
  }
}

// What the cache asks of the file. While the fetches stay within twice what the reads
// asked, plus 256 KiB, a miss fetches its whole block of 64 KiB; past that, a scattered
// read fetches what it asks for, and a scan reads ahead, doubling up to 64 KiB. Reads
// past the end ask for nothing.
TEST(BlockCacheReaderTest, FetchesWholeBlocksOnlyWhileTheReadsHaveEarnedThem) {
  constexpr uint64_t kBlock = 64 * 1024;
  const std::vector<uint8_t> bytes = Sequence(256 * kBlock);
  MemoryReader plain(bytes);
  uint8_t out[64];
  struct Case {
    const char* what;
    bool scattered_first;  // 256 reads 64 KiB apart spend the 256 KiB first
    uint64_t start, step;  // of the reads of 64 bytes
    uint64_t reads;
    uint64_t most_reads, most_bytes;  // asked of the file, the scattered reads' included
  };
  // Four blocks, then about what each asks: at most twice, where it goes on from a block.
  constexpr uint64_t kScattered = 4 * kBlock + 252 * 128;
  const Case cases[] = {
      // Each 64 KiB apart: four whole blocks, then one small fetch each, where whole
      // blocks would read 16 MiB.
      {"scattered", false, 0, kBlock, 256, 256, kScattered},
      // The same read again and again: one block.
      {"the same", false, 0, 0, 1000, 1, kBlock},
      // One after another: a block at a time.
      {"a scan", false, 0, 64, 8 * 1024, 8, 8 * kBlock},
      // After the scattered ones: 64, 128, … 64 KiB, then 64 KiB at a time.
      {"a later scan", true, 128 * kBlock + 1, 64, 8 * 1024, 256 + 24, kScattered + 10 * kBlock},
      // With gaps of 192 bytes: still a scan.
      {"a later sparse scan", true, 128 * kBlock + 1, 256, 2 * 1024, 256 + 24,
       kScattered + 10 * kBlock},
      // Past the end of the file.
      {"past the end", false, bytes.size(), 4096, 100, 0, 0},
  };
  for (const Case& c : cases) {
    test::CountingReader counted(plain);
    BlockCacheReader cached(counted);
    for (uint64_t i = 0; c.scattered_first && i < 256; ++i)
      ASSERT_EQ(cached.ReadAt(i * kBlock, out, sizeof out), sizeof out);
    for (uint64_t i = 0; i < c.reads; ++i) {
      const uint64_t offset = c.start + i * c.step;
      const size_t arrived = cached.ReadAt(offset, out, sizeof out);
      ASSERT_EQ(arrived, offset < bytes.size() ? sizeof out : 0u) << c.what << " " << i;
      if (arrived > 0) {
        ASSERT_EQ(out[0], bytes[offset]) << c.what << " " << i;
      }
    }
    EXPECT_LE(counted.Reads(), c.most_reads) << c.what;
    EXPECT_LE(counted.Bytes(), c.most_bytes) << c.what;
    EXPECT_GT(counted.Bytes() + (c.start >= bytes.size() ? 1 : 0), c.most_bytes / 2) << c.what;
  }
}

TEST(LayoutTest, EmptyFileReadsAsZeros) {
  const std::vector<uint8_t> empty;
  MemoryReader reader(empty);
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(reader, dos, nt);
  EXPECT_EQ(dos.e_magic, 0);
  EXPECT_EQ(dos.e_lfanew, 0u);
  EXPECT_EQ(nt.format, ImageFormat::kPe32);
  EXPECT_EQ(nt.Signature(), 0u);
  EXPECT_EQ(nt.ImageBase(), 0u);
  EXPECT_EQ(FindSectionTable(reader).offset, 24u);
  SectionWalk walk(reader, SectionTableOf(dos, nt));
  IMAGE_SECTION_HEADER header;
  EXPECT_FALSE(walk.NextSectionHeader(header));
  char16_t buffer[kMaxNarrowString];
  EXPECT_EQ(ReadNarrowStringAt(reader, 0, buffer), u"");
}

TEST(LayoutTest, LfanewZeroReadsTheNtBlockOverTheDosHeader) {
  PeBuilder b;
  b.SetLfanew(0);
  MemoryReader reader(b.Bytes());
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(reader, dos, nt);
  EXPECT_EQ(nt.Signature(), 0x5A4Du);  // "MZ\0\0"
  // SizeOfOptionalHeader is then the DOS header's e_ip, at offset 20.
  b.PutU16(20, 0x90);
  MemoryReader again(b.Bytes());
  EXPECT_EQ(FindSectionTable(again).offset, 24u + 0x90);
}

TEST(LayoutTest, SectionTableOffsetDoesNotWrapIn32Bits) {
  IMAGE_DOS_HEADER dos{};
  dos.e_lfanew = 0xFFFFFF80;
  NtHeaders nt;
  nt.pe32.FileHeader.SizeOfOptionalHeader = 0xE0;
  EXPECT_EQ(SectionTableOffset(dos, nt), 0x100000078u);
  nt.format = ImageFormat::kPe32Plus;
  nt.pe32_plus.FileHeader.SizeOfOptionalHeader = 0xFFFF;
  EXPECT_EQ(SectionTableOffset(dos, nt), 0x10000FF97u);
}

// Only 0x20B chooses PE32+; every other Magic, 0x10B or damaged, reads as PE32. The
// section table follows SizeOfOptionalHeader (224 here), whatever the layout.
TEST(LayoutTest, MagicChoosesTheLayout) {
  const struct {
    uint16_t magic;
    ImageFormat format;
    uint32_t table;
  } cases[] = {
      {0x010B, ImageFormat::kPe32, 0x80 + 248}, {0x020B, ImageFormat::kPe32Plus, 0x80 + 248},
      {0x0000, ImageFormat::kPe32, 0x80 + 248}, {0x0107, ImageFormat::kPe32, 0x80 + 248},
      {0x020C, ImageFormat::kPe32, 0x80 + 248}, {0x0B02, ImageFormat::kPe32, 0x80 + 248},
  };
  for (const auto& c : cases) {
    PeBuilder b;
    b.SetMagic(c.magic);
    MemoryReader reader(b.Bytes());
    const SectionTablePlace place = FindSectionTable(reader);
    EXPECT_EQ(place.format, c.format) << std::hex << c.magic;
    EXPECT_EQ(place.offset, c.table) << std::hex << c.magic;
    EXPECT_EQ(ReadNtHeaders(reader, 0x80).format, c.format) << std::hex << c.magic;
  }
}

TEST(LayoutTest, FieldsSitAtTheirOffsets) {
  PeBuilder b;
  b.SetNtU32(test::kNtAddressOfEntryPoint, 0x11223344);
  b.SetDirectory(0, 0x5000, 0x40);
  b.SetDirectory(1, 0x6000, 0x28);
  b.SetDirectory(15, 0x7000, 0x8);
  b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x400, 0x60000020);
  MemoryReader reader(b.Bytes());
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(reader, dos, nt);
  EXPECT_EQ(dos.e_magic, kDosSignature);
  ASSERT_EQ(nt.format, ImageFormat::kPe32);
  EXPECT_EQ(nt.Signature(), kNtSignature);
  EXPECT_EQ(nt.FileHeader().Machine, 0x014C);
  EXPECT_EQ(nt.FileHeader().NumberOfSections, 1);
  EXPECT_EQ(nt.pe32.OptionalHeader.AddressOfEntryPoint, 0x11223344u);
  EXPECT_EQ(nt.ImageBase(), 0x00400000u);
  EXPECT_EQ(nt.DataDirectory(0).VirtualAddress, 0x5000u);
  EXPECT_EQ(nt.DataDirectory(0).Size, 0x40u);
  EXPECT_EQ(nt.DataDirectory(1).VirtualAddress, 0x6000u);
  EXPECT_EQ(nt.DataDirectory(15).Size, 0x8u);

  SectionWalk walk(reader, SectionTableOf(dos, nt));
  IMAGE_SECTION_HEADER s;
  ASSERT_TRUE(walk.NextSectionHeader(s));
  EXPECT_EQ(ReadSectionName(s), u".text");
  EXPECT_EQ(s.VirtualSize, 0x1A2Cu);
  EXPECT_EQ(s.VirtualAddress, 0x1000u);
  EXPECT_EQ(s.SizeOfRawData, 0x1C00u);
  EXPECT_EQ(s.PointerToRawData, 0x400u);
  EXPECT_EQ(s.Characteristics, 0x60000020u);
  EXPECT_FALSE(walk.NextSectionHeader(s));
}

// PE32+ has its own positions: a 64-bit ImageBase at 24 of the optional header, no
// BaseOfData, the directories from 112 and the section table 16 bytes further on.
TEST(LayoutTest, Pe32PlusIsReadAtItsOwnPositions) {
  PeBuilder b = PeBuilder::Pe32Plus();
  b.SetNtU32(test::kNtAddressOfEntryPoint, 0x11223344);
  b.SetImageBase64(0x0000000140000000);
  b.SetNtU32(test::kNtSizeOfImage, 0x9000);
  b.SetNtU32(test::kNtCheckSum, 0xABCD);
  b.SetNtU16(test::kNtSubsystem, 3);
  b.SetNtU32(24 + 72, 0x00100000);  // SizeOfStackReserve, low half
  b.SetNtU32(24 + 76, 0x00000002);  // high half
  b.SetNtU32(24 + 104, 0x77);       // LoaderFlags
  b.SetDirectory(0, 0x5000, 0x40);
  b.SetDirectory(1, 0x6000, 0x28);
  b.SetDirectory(15, 0x7000, 0x8);
  b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x400, 0x60000020);
  MemoryReader reader(b.Bytes());
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(reader, dos, nt);
  ASSERT_EQ(nt.format, ImageFormat::kPe32Plus);
  const IMAGE_OPTIONAL_HEADER64& o = nt.pe32_plus.OptionalHeader;
  EXPECT_EQ(nt.Signature(), kNtSignature);
  EXPECT_EQ(o.Magic, 0x020B);
  EXPECT_EQ(o.AddressOfEntryPoint, 0x11223344u);
  EXPECT_EQ(nt.ImageBase(), 0x0000000140000000u);
  EXPECT_EQ(o.SizeOfImage, 0x9000u);
  EXPECT_EQ(o.CheckSum, 0xABCDu);
  EXPECT_EQ(o.Subsystem, 3);
  EXPECT_EQ(o.SizeOfStackReserve, 0x0000000200100000u);
  EXPECT_EQ(o.LoaderFlags, 0x77u);
  EXPECT_EQ(o.NumberOfRvaAndSizes, 16u);
  EXPECT_EQ(nt.DataDirectory(0).VirtualAddress, 0x5000u);
  EXPECT_EQ(nt.DataDirectory(1).VirtualAddress, 0x6000u);
  EXPECT_EQ(nt.DataDirectory(1).Size, 0x28u);
  EXPECT_EQ(nt.DataDirectory(15).VirtualAddress, 0x7000u);
  EXPECT_EQ(SectionTableOffset(dos, nt), b.Lfanew() + 264);

  SectionWalk walk(reader, FindSectionTable(reader));
  IMAGE_SECTION_HEADER s;
  ASSERT_TRUE(walk.NextSectionHeader(s));
  EXPECT_EQ(ReadSectionName(s), u".text");
  EXPECT_EQ(s.VirtualAddress, 0x1000u);
  EXPECT_FALSE(walk.NextSectionHeader(s));
}

// A walk reads the table in blocks; every header must still be the one that a 40-byte
// read at its own offset gives, across block refills and up to the last one counted.
TEST(SectionWalkTest, GivesEachHeaderAsIfReadAlone) {
  PeBuilder b;
  for (uint32_t i = 0; i < 700; ++i) {
    b.AddSection("s" + std::to_string(i), i, 0x1000 * i, i * 3, i * 5, i);
  }
  MemoryReader reader(b.Bytes());
  SectionWalk walk(reader, FindSectionTable(reader));
  IMAGE_SECTION_HEADER header;
  for (uint32_t i = 0; i < 700; ++i) {
    ASSERT_TRUE(walk.NextSectionHeader(header)) << i;
    uint8_t alone[kSectionHeaderSize];
    ReadZeroFilled(reader, b.SectionHeaderOffset(i), alone, sizeof alone);
    const IMAGE_SECTION_HEADER expected = ParseSectionHeader(alone);
    ASSERT_EQ(header.Name, expected.Name) << i;
    ASSERT_EQ(header.VirtualSize, expected.VirtualSize) << i;
    ASSERT_EQ(header.VirtualAddress, 0x1000 * i);
    ASSERT_EQ(header.SizeOfRawData, expected.SizeOfRawData) << i;
    ASSERT_EQ(header.PointerToRawData, expected.PointerToRawData) << i;
    ASSERT_EQ(header.Characteristics, expected.Characteristics) << i;
  }
  EXPECT_FALSE(walk.NextSectionHeader(header));
}

// The table holds NumberOfSections headers: all-zero ones do not end it, bytes after it
// are never read as headers, and a header that starts past the end of the file ends it
// with the rest counted as left out.
TEST(SectionWalkTest, ReadsNumberOfSectionsHeadersUpToTheEndOfTheFile) {
  const struct {
    uint32_t written;
    uint32_t counted;
    uint32_t read;
    uint32_t left_out;
  } cases[] = {
      {3, 3, 3, 0},   // bytes that are no header follow
      {3, 1, 1, 0},   // fewer counted than written
      {3, 0, 0, 0},   // no sections at all
      {3, 10, 4, 6},  // the bytes after the three, then the end of the file
      {65535, 65535, 65535, 0},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = test::LongSectionTable(c.written, c.counted);
    MemoryReader reader(bytes);
    SectionWalk walk(reader, FindSectionTable(reader));
    IMAGE_SECTION_HEADER header;
    uint32_t count = 0;
    while (walk.NextSectionHeader(header)) {
      if (count < c.written) {
        ASSERT_EQ(header.VirtualAddress, 0x100 * (count + 1)) << count;
      }
      ++count;
    }
    EXPECT_EQ(count, c.read) << c.counted;
    EXPECT_EQ(walk.Cut().read, c.read) << c.counted;
    EXPECT_EQ(walk.Cut().left_out, c.left_out) << c.counted;
    EXPECT_FALSE(walk.NextSectionHeader(header)) << "an ended walk stays ended";
  }
}

TEST(SectionWalkTest, AllZeroHeadersAreSectionsToo) {
  PeBuilder b;
  b.AddSection("", 0, 0, 0, 0);
  b.AddSection(".data", 0x100, 0x2000, 0x200, 0x600);
  MemoryReader reader(b.Bytes());
  SectionWalk walk(reader, FindSectionTable(reader));
  IMAGE_SECTION_HEADER header;
  ASSERT_TRUE(walk.NextSectionHeader(header));
  EXPECT_EQ(header.VirtualAddress, 0u);
  ASSERT_TRUE(walk.NextSectionHeader(header));
  EXPECT_EQ(ReadSectionName(header), u".data");
  EXPECT_FALSE(walk.NextSectionHeader(header));
}

TEST(SectionWalkTest, ReadsAHeaderCutByTheEndOfTheFileZeroFilled) {
  PeBuilder b;
  b.AddSection(".text", 0x100, 0x1000, 0x200, 0x400);
  b.AddSection(".data", 0x100, 0x2000, 0x200, 0x600);
  b.AddSection(".bss", 0x100, 0x3000, 0, 0);
  b.Resize(static_cast<size_t>(b.SectionHeaderOffset(1)) + 16);  // Name, sizes, VA remain
  MemoryReader reader(b.Bytes());
  SectionWalk walk(reader, FindSectionTable(reader));
  IMAGE_SECTION_HEADER header;
  ASSERT_TRUE(walk.NextSectionHeader(header));
  ASSERT_TRUE(walk.NextSectionHeader(header));
  EXPECT_EQ(ReadSectionName(header), u".data");
  EXPECT_EQ(header.VirtualAddress, 0x2000u);
  EXPECT_EQ(header.SizeOfRawData, 0u);
  EXPECT_EQ(header.PointerToRawData, 0u);
  EXPECT_FALSE(walk.NextSectionHeader(header));
  EXPECT_EQ(walk.Cut().read, 2u);
  EXPECT_EQ(walk.Cut().left_out, 1u);
  EXPECT_EQ(ToUtf8(SectionTableCutText(walk.Cut())), "区段表超出文件末尾，只读取前 2 项");
}

// Translations read the same table: a header past the end of the file holds nothing.
TEST(SectionWalkTest, TheAddressMapReadsTheSameTable) {
  const std::vector<uint8_t> bytes = test::LongSectionTable(3, 10);
  MemoryReader reader(bytes);
  AddressMap map(reader, 0x00400000);
  EXPECT_EQ(map.SectionTable().read, 0u) << "nothing is read before a question";
  const Translated<uint32_t> last = map.RvaToOffset(0x300);
  EXPECT_TRUE(last.found);
  EXPECT_EQ(last.value, 0x01010101u);
  EXPECT_EQ(map.SectionTable().read, 4u);
  EXPECT_EQ(map.SectionTable().left_out, 6u);
}

TEST(SectionNameTest, TakesBytesUpToTheFirstZeroAndAtMostEight) {
  struct {
    std::array<uint8_t, 8> name;
    std::u16string text;
  } const cases[] = {
      {{'1', '2', '3', '4', '5', '6', '7', '8'}, u"12345678"},
      {{'.', 't', 'e', 'x', 't', 0, 0, 0}, u".text"},
      {{'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'}, u"ab"},
      {{0, 'a', 'b', 'c', 0, 0, 0, 0}, u""},
      {{0xE9, 0x80, 0xFF, 0, 0, 0, 0, 0}, u"\u00E9\u0080\u00FF"},
  };
  for (const auto& c : cases) {
    IMAGE_SECTION_HEADER header{};
    header.Name = c.name;
    EXPECT_EQ(ReadSectionName(header), c.text);
  }
}

TEST(NarrowStringTest, WidensByteByByteAndCutsAt255) {
  PeBuilder b(0);
  b.PutString(0, "\xE9t\xE9\x80");
  b.PutString(0x10, std::string(300, 'q'));
  b.PutString(0x200, std::string(255, 'r'));
  b.PutBytes(0x300, "tail", 4);  // no terminator: the file ends
  MemoryReader reader(b.Bytes());
  char16_t buffer[kMaxNarrowString];
  EXPECT_EQ(ReadNarrowStringAt(reader, 0, buffer), u"\u00E9t\u00E9\u0080");
  EXPECT_EQ(ReadNarrowStringAt(reader, 0x10, buffer), std::u16string(255, u'q'));
  EXPECT_EQ(ReadNarrowStringAt(reader, 0x200, buffer), std::u16string(255, u'r'));
  EXPECT_EQ(ReadNarrowStringAt(reader, 0x302, buffer), u"il");
  EXPECT_EQ(ReadNarrowStringAt(reader, 0x304, buffer), u"");
  EXPECT_EQ(ReadNarrowStringAt(reader, 0xFFFFFFFF, buffer), u"");
}

// Names are read a small piece first; a name that ends at, just past or well past the
// piece, or runs into the end of the file after it, reads as one read of 255 would.
TEST(NarrowStringTest, ReadIntoBufferAcrossItsFirstRead) {
  PeBuilder b(0);
  const size_t lengths[] = {0, 1, 63, 64, 65, 128, 254, 255, 256};
  for (size_t i = 0; i < std::size(lengths); ++i)
    b.PutString(0x400 * i, std::string(lengths[i], static_cast<char>('a' + i)));
  const uint64_t tail = 0x400 * std::size(lengths);
  b.PutBytes(tail, std::string(100, 'z').data(), 100);  // no terminator: the file ends
  MemoryReader reader(b.Bytes());
  BlockCacheReader cached(reader);
  char16_t buffer[kMaxNarrowString];
  for (size_t i = 0; i < std::size(lengths); ++i) {
    const std::u16string want(std::min(lengths[i], kMaxNarrowString),
                              static_cast<char16_t>(u'a' + i));
    EXPECT_EQ(ReadNarrowStringAt(reader, 0x400 * i, buffer), want) << lengths[i];
    EXPECT_EQ(ReadNarrowStringAt(cached, 0x400 * i, buffer), want) << lengths[i];
  }
  EXPECT_EQ(ReadNarrowStringAt(cached, tail, buffer), std::u16string(100, u'z'));
  EXPECT_EQ(ReadNarrowStringAt(reader, tail + 30, buffer), std::u16string(70, u'z'));
}

TEST(DirectoryPresentTest, AbsentOnlyWhenBothAreZero) {
  EXPECT_FALSE(DirectoryPresent({0, 0}));
  EXPECT_TRUE(DirectoryPresent({0, 0x28}));
  EXPECT_TRUE(DirectoryPresent({0x2000, 0}));
  EXPECT_TRUE(DirectoryPresent({0x2000, 0x28}));
}

// Every one of the sixteen values comes from its own offset and width.
TEST(HeaderSummaryTest, GivesTheSixteenTextsInOrder) {
  PeBuilder b;
  struct {
    uint32_t offset;
    int width;
    uint32_t value;
  } const fields[16] = {
      {40, 4, 0x00001234}, {52, 4, 0x00400000}, {80, 4, 0x0000A000}, {44, 4, 0x00001000},
      {48, 4, 0x00005000}, {56, 4, 0x00001000}, {60, 4, 0x00000200}, {24, 2, 0x010B},
      {92, 2, 0x0002},     {6, 2, 0x0003},      {8, 4, 0x5F3E2A10},  {84, 4, 0x00000400},
      {22, 2, 0x010F},     {88, 4, 0x0001ABCD}, {20, 2, 0x00E0},     {116, 4, 0x00000010},
  };
  for (const auto& f : fields) {
    if (f.width == 2) {
      b.SetNtU16(f.offset, static_cast<uint16_t>(f.value));
    } else {
      b.SetNtU32(f.offset, f.value);
    }
  }
  MemoryReader reader(b.Bytes());
  HeaderSummary summary = ReadHeaderSummary(reader);
  ASSERT_EQ(summary.check, SignatureCheck::kOk);
  const char* const texts[16] = {"00001234", "00400000", "0000A000", "00001000",
                                 "00005000", "00001000", "00000200", "010B",
                                 "0002",     "0003",     "5F3E2A10", "00000400",
                                 "010F",     "0001ABCD", "00E0",     "00000010"};
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(ToUtf8(summary.texts[i]), texts[i]) << kHeaderFields[i].key;
  }
  EXPECT_EQ(summary.image_base, 0x00400000u);
  EXPECT_EQ(summary.time_stamp, 0x5F3E2A10u);
}

TEST(HeaderSummaryTest, SixteenBitFieldsShowFourDigitsAndWideOnesEight) {
  PeBuilder b;
  b.SetNtU16(test::kNtSubsystem, 0xFFFF);
  b.SetNtU32(test::kNtCheckSum, 0xFFFFFFFF);
  MemoryReader reader(b.Bytes());
  HeaderSummary summary = ReadHeaderSummary(reader);
  EXPECT_EQ(summary.texts[8], u"FFFF");
  EXPECT_EQ(summary.texts[13], u"FFFFFFFF");
  EXPECT_EQ(summary.texts[0], u"00000000");
}

// The same sixteen fields; ImageBase in 16 digits, no BaseOfData, and every other field
// where PE32 has it but NumberOfRvaAndSizes, which moves by 16.
TEST(HeaderSummaryTest, Pe32PlusShowsItsOwnPositions) {
  PeBuilder b = PeBuilder::Pe32Plus();
  b.SetNtU32(test::kNtAddressOfEntryPoint, 0x1234);
  b.SetImageBase64(0xFFFFF80012345678);
  b.SetNtU32(test::kNtSectionAlignment, 0x1000);
  b.SetNtU32(test::kNtNumberOfRvaAndSizes64, 0x10);
  b.SetNtU32(test::kNtNumberOfRvaAndSizes, 0x55555555);  // SizeOfHeapCommit's high half
  MemoryReader reader(b.Bytes());
  HeaderSummary summary = ReadHeaderSummary(reader);
  ASSERT_EQ(summary.check, SignatureCheck::kOk);
  EXPECT_TRUE(summary.pe32_plus);
  EXPECT_EQ(summary.texts[0], u"00001234");
  EXPECT_EQ(summary.texts[1], u"FFFFF80012345678");
  EXPECT_EQ(summary.texts[kBaseOfDataField], u"");
  EXPECT_FALSE(summary.HasField(kBaseOfDataField));
  EXPECT_TRUE(summary.HasField(1));
  EXPECT_EQ(summary.texts[5], u"00001000");
  EXPECT_EQ(summary.texts[7], u"020B");
  EXPECT_EQ(summary.texts[14], u"00F0");
  EXPECT_EQ(summary.texts[15], u"00000010");
  EXPECT_EQ(summary.image_base, 0xFFFFF80012345678u);
}

// PE32 keeps its BaseOfData and an eight-digit ImageBase.
TEST(HeaderSummaryTest, Pe32HasEveryField) {
  PeBuilder b;
  MemoryReader reader(b.Bytes());
  HeaderSummary summary = ReadHeaderSummary(reader);
  EXPECT_FALSE(summary.pe32_plus);
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(summary.HasField(i)) << i;
  EXPECT_EQ(summary.texts[1], u"00400000");
}

struct SignatureCase {
  const char* what;
  std::vector<uint8_t> bytes;
  SignatureCheck check;
};

std::vector<uint8_t> WithNtSignature(uint32_t signature, uint32_t e_lfanew = 0x80) {
  PeBuilder b;
  b.SetLfanew(e_lfanew);
  b.PutU32(0x80, signature);
  return b.Bytes();
}

TEST(HeaderSummaryTest, ChecksTheWholeSignatures) {
  const SignatureCase cases[] = {
      {"empty file", {}, SignatureCheck::kNoMz},
      {"one byte", {'M'}, SignatureCheck::kNoMz},
      {"ZM", {'Z', 'M', 0, 0}, SignatureCheck::kNoMz},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, SignatureCheck::kNoMz},
      {"MZ only", {'M', 'Z'}, SignatureCheck::kNoPe},  // e_lfanew 0: "MZ\0\0" at 0
      {"PE\\0\\0", WithNtSignature(0x00004550), SignatureCheck::kOk},
      {"PE\\0\\1", WithNtSignature(0x01004550), SignatureCheck::kNoPe},
      {"PE\\1\\0", WithNtSignature(0x00014550), SignatureCheck::kNoPe},
      {"pe\\0\\0", WithNtSignature(0x00006570), SignatureCheck::kNoPe},
      {"NE", WithNtSignature(0x0000454E), SignatureCheck::kNoPe},
      {"e_lfanew past the end", WithNtSignature(0x00004550, 0x10000), SignatureCheck::kNoPe},
      {"e_lfanew huge", WithNtSignature(0x00004550, 0xFFFFFFF0), SignatureCheck::kNoPe},
  };
  for (const SignatureCase& c : cases) {
    MemoryReader reader(c.bytes);
    HeaderSummary summary = ReadHeaderSummary(reader);
    EXPECT_EQ(summary.check, c.check) << c.what;
    if (c.check != SignatureCheck::kOk) {
      for (const std::u16string& text : summary.texts) EXPECT_TRUE(text.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace orv
