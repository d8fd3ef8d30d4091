// The image as the loader maps it: raw data where a section holds an RVA, zeros in its
// virtual tail, nothing where no section is, each stretch translated on its own.
#include "image/mapped_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

// .a at RVA 0x1000, raw 0x400..0x600, VirtualSize 0x400 (a tail of 0x200); .b right after
// it at RVA 0x1400, raw 0xA00..0xC00, the file's last bytes; between them in the file,
// 0x600..0xA00, bytes of neither. Each byte of raw data is its offset's low byte + 1.
PeBuilder Image() {
  PeBuilder b(0xC00);
  b.AddSection(".a", 0x400, 0x1000, 0x200, 0x400);
  b.AddSection(".b", 0x200, 0x1400, 0x200, 0xA00);
  for (size_t at = 0x400; at < 0xC00; ++at) b.PutU8(at, static_cast<uint8_t>(at + 1));
  return b;
}

std::vector<uint8_t> Read(MappedReader& mapped, uint64_t rva, size_t size, size_t& arrived) {
  std::vector<uint8_t> out(size, 0xEE);
  arrived = mapped.ReadAt(rva, out.data(), size);
  return out;
}

TEST(MappedReaderTest, ReadsRawDataThenTheTailsZerosThenTheNextSection) {
  PeBuilder b = Image();
  MemoryReader file(b.Bytes());
  AddressMap map(file, 0x00400000);
  MappedReader mapped(file, map);
  size_t arrived = 0;
  // From the last two bytes of .a's raw data into its tail: the loader's zeros, not the
  // file's next bytes.
  std::vector<uint8_t> out = Read(mapped, 0x11FE, 4, arrived);
  EXPECT_EQ(arrived, 4u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x00}));
  // From the tail's end into .b, which the file holds elsewhere.
  out = Read(mapped, 0x13FE, 4, arrived);
  EXPECT_EQ(arrived, 4u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x02}));
  // The headers map to themselves.
  out = Read(mapped, 0, 2, arrived);
  EXPECT_EQ(arrived, 2u);
  EXPECT_EQ(out, (std::vector<uint8_t>{'M', 'Z'}));
  // Past .b nothing is mapped: what arrives ends there, the rest is left as it was.
  out = Read(mapped, 0x15FF, 3, arrived);
  EXPECT_EQ(arrived, 1u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xEE, 0xEE}));
  out = Read(mapped, 0x8000, 2, arrived);
  EXPECT_EQ(arrived, 0u);
  EXPECT_EQ(Read(mapped, uint64_t{1} << 32, 2, arrived), (std::vector<uint8_t>{0xEE, 0xEE}));
  EXPECT_EQ(arrived, 0u);
}

TEST(MappedReaderTest, TheFileBacksRawDataWithinItsEndOnly) {
  PeBuilder b = Image();
  MemoryReader file(b.Bytes());
  AddressMap map(file, 0x00400000);
  MappedReader mapped(file, map);
  const struct {
    uint32_t rva;
    uint64_t limit;
    uint64_t held;
  } cases[] = {
      {0x0, 0x100, 0x100},      // the headers
      {0x1100, 0x1000, 0x100},  // .a's raw data ends at its tail
      {0x1200, 0x10, 0},        // the tail is zeros, not the file's
      {0x1400, 0x1000, 0x200},  // .b, up to the end of the file
      {0x1400, 0x20, 0x20},     // within the limit
      {0x2000, 0x10, 0},        // no section
      {0xFFFFFFFF, 0x10, 0},    // nothing past 2^32
  };
  for (const auto& c : cases) EXPECT_EQ(mapped.FileBacked(c.rva, c.limit), c.held) << c.rva;
  // Raw data that the end of the file cuts.
  b.Resize(0xB00);
  MemoryReader cut(b.Bytes());
  AddressMap cut_map(cut, 0x00400000);
  MappedReader cut_mapped(cut, cut_map);
  EXPECT_EQ(cut_mapped.FileBacked(0x1400, 0x1000), 0x100u);
  size_t arrived = 0;
  Read(cut_mapped, 0x14FE, 4, arrived);
  EXPECT_EQ(arrived, 2u);
}

}  // namespace
}  // namespace orv
