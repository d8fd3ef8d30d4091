// A module read from a process's memory: whole reads, the pages that cannot be read, a
// process that ends, and the mapped layout in which every offset is its RVA.
#include "image/module_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image_context.h"
#include "image/text.h"
#include "tests/support/running_images.h"

namespace orv {
namespace {

constexpr uint64_t kBase = 0x10000000;

std::vector<uint8_t> Pages(size_t count) {
  std::vector<uint8_t> bytes(count * kPageSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + i / kPageSize);
  return bytes;
}

TEST(ModuleMemory, APageThatCannotBeReadReadsAsZerosAndIsKept) {
  const std::vector<uint8_t> pages = Pages(4);
  test::FakeProcess process;
  process.Place(kBase, pages);
  process.MakeUnreadable(kBase + 0x1000);
  ModuleMemoryReader module(process, kBase, 0x4000);
  std::vector<uint8_t> out(0x3000, 0xEE);
  // From the middle of page 0 into page 3: page 1 is zeros, the others memory's.
  ASSERT_EQ(module.ReadAt(0x800, out.data(), out.size()), out.size());
  std::vector<uint8_t> expected(pages.begin() + 0x800, pages.begin() + 0x3800);
  std::fill(expected.begin() + 0x800, expected.begin() + 0x1800, 0);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(module.UnreadablePages(), (std::set<uint32_t>{0x1000}));
  EXPECT_FALSE(module.ReadError().Failed()) << "a page is no failure of the reader";
  // The module ends at its size.
  EXPECT_EQ(module.ReadAt(0x3FFE, out.data(), 8), 2u);
  EXPECT_EQ(module.ReadAt(0x4000, out.data(), 8), 0u);
}

TEST(ModuleMemory, TheTextNamesThePagesInRanges) {
  EXPECT_EQ(ToUtf8(UnreadablePagesText({})), "");
  EXPECT_EQ(ToUtf8(UnreadablePagesText({0x1000, 0x2000, 0x5000})),
            "3 页无法读取，按 0 读出：00001000-00002FFF, 00005000-00005FFF");
  std::set<uint32_t> scattered;
  for (uint32_t i = 0; i < 10; ++i) scattered.insert(i * 2 * kPageSize);
  const std::string text = ToUtf8(UnreadablePagesText(scattered));
  EXPECT_EQ(text.rfind("10 页无法读取", 0), 0u) << text;
  EXPECT_NE(text.find("0000E000-0000EFFF, ..."), std::string::npos) << text;
  EXPECT_EQ(text.find("00010000-"), std::string::npos) << "eight ranges at most: " << text;
}

// Once the process has ended nothing more arrives, and the reader says why, as a file's
// reader does after a failed read.
TEST(ModuleMemory, AProcessThatEndsStopsTheReads) {
  const std::vector<uint8_t> pages = Pages(2);
  test::FakeProcess process;
  process.Place(kBase, pages);
  ModuleMemoryReader module(process, kBase, 0x2000);
  uint8_t out[16] = {};
  ASSERT_EQ(module.ReadAt(0, out, sizeof out), sizeof out);
  process.EndAfter(process.Reads());
  EXPECT_EQ(module.ReadAt(0x1000, out, sizeof out), 0u);
  EXPECT_EQ(ToUtf8(module.ReadError().system_reason), "进程已结束");
  EXPECT_TRUE(module.UnreadablePages().empty()) << "an ended process is no unreadable page";
  EXPECT_EQ(module.ReadAt(0, out, sizeof out), 0u) << "the failure sticks";
}

// In the mapped layout the offset of an RVA is the RVA, as far as the module reaches, and a
// VA is the base plus it.
TEST(MappedLayout, AnOffsetIsItsRva) {
  for (const bool pe32_plus : {false, true}) {
    SCOPED_TRACE(pe32_plus ? "PE32+" : "PE32");
    const test::TargetImages images = test::BuildTarget(pe32_plus, false);
    const uint64_t base = images.facts.base;
    MemoryReader memory(images.memory);
    ImageContext image(memory, base, ImageLayout::kMapped);
    AddressMap& map = image.Map();
    EXPECT_EQ(map.Layout(), ImageLayout::kMapped);
    EXPECT_EQ(map.ImageBase(), base);
    struct Case {
      uint32_t rva;
      bool found;
    };
    // 0x4800 lies in .bss, past any raw data; 0x5FFF is the last byte; 0x6000 is past.
    for (const Case& c : {Case{0x0, true},
                          {0x1010, true},
                          {0x4800, true},
                          {0x5FFF, true},
                          {0x6000, false},
                          {0xFFFFFFFF, false}}) {
      SCOPED_TRACE(c.rva);
      const Translated<uint32_t> offset = map.RvaToOffset(c.rva);
      EXPECT_EQ(offset.found, c.found);
      EXPECT_EQ(offset.value, c.found ? c.rva : 0u);
      const Translated<uint64_t> va = map.OffsetToVa(c.rva);
      EXPECT_EQ(va.found, c.found);
      EXPECT_EQ(va.value, c.found ? base + c.rva : 0u);
      EXPECT_EQ(map.VaToOffset(base + c.rva).found, c.found);
    }
    EXPECT_EQ(ToUtf8(map.DescribeLocation(0x4800)), ".bss");
    EXPECT_FALSE(map.VaToOffset(base - 1).found);
  }
}

}  // namespace
}  // namespace orv
