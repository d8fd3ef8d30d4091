// The comparison of a module in memory with its file, on a module that the tests build and
// place in a process of their own: what explains each run, the names of the process's
// exports, and what the comparison does without its file or its memory.
#include "listings/memory/file_comparison_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_context.h"
#include "image/text.h"
#include "listings/memory/export_names.h"
#include "listings/memory/loader_view.h"
#include "tests/support/recording_list.h"
#include "tests/support/running_images.h"

namespace orv {
namespace {

using test::TargetImages;

struct Difference {
  std::string rva, length, kind, detail;
  bool operator==(const Difference& other) const {
    return rva == other.rva && length == other.length && kind == other.kind &&
           detail == other.detail;
  }
};

std::ostream& operator<<(std::ostream& out, const Difference& run) {
  return out << run.rva << ' ' << run.length << ' ' << run.kind << ' ' << run.detail;
}

std::string Hex(uint64_t value) {
  return ToUtf8(Hex8(static_cast<uint32_t>(value)));
}

// The first and the count of the bytes in which two values of `width` bytes differ, which
// the tests' values keep in one run.
std::pair<uint32_t, uint32_t> Differing(uint64_t a, uint64_t b, uint32_t width) {
  uint32_t first = width, last = 0;
  for (uint32_t i = 0; i < width; ++i) {
    if (((a ^ b) >> (8 * i) & 0xFF) == 0) continue;
    first = std::min(first, i);
    last = i;
  }
  return {first, last - first + 1};
}

// The comparison's rows, and what the listing said.
struct Compared {
  std::vector<std::vector<std::string>> rows;
  ListingResult result;
};

Compared Compare(RunningModule& module) {
  BlockCacheReader memory(module.Memory());
  ImageContext image(memory, module.Module().base, ImageLayout::kMapped);
  image.SetRunning(&module);
  test::RecordingSink sink;
  Compared compared;
  compared.result = ListFileComparison(image, sink);
  compared.rows = sink.Utf8();
  return compared;
}

std::vector<Difference> RunsOf(const Compared& compared) {
  std::vector<Difference> runs;
  for (const auto& row : compared.rows) runs.push_back({row[0], row[1], row[3], row[4]});
  return runs;
}

TEST(FileComparison, EachRunSaysWhatExplainsIt) {
  for (const bool pe32_plus : {false, true}) {
    for (const bool rewritten : {false, true}) {
      SCOPED_TRACE(std::string(pe32_plus ? "PE32+" : "PE32") +
                   (rewritten ? ", ImageBase set" : ""));
      const TargetImages images = test::BuildTarget(pe32_plus, rewritten);
      const test::TargetFacts& f = images.facts;
      test::FakeProcess process;
      test::PlaceTarget(images, process);
      const auto module = test::RunningTarget(images, process);
      const Compared compared = Compare(*module);
      ASSERT_TRUE(compared.result.present);

      const uint64_t delta = f.base - f.file_base;
      const auto moved = Differing(f.file_base + 0x3000, f.file_base + 0x3000 + delta, f.pointer);
      const auto kept = Differing(f.file_base + 0x3040, f.file_base + 0x3040 + delta, f.pointer);
      const auto base = Differing(f.file_base, f.base, f.pointer);
      const std::string pointer = Hex(f.pointer);
      std::vector<Difference> expected;
      if (rewritten) {
        expected.push_back(
            {Hex(f.image_base_field + base.first), Hex(base.second), "重定位", "ImageBase"});
      }
      expected.insert(expected.end(),
                      {
                          {Hex(f.moved_slot + moved.first), Hex(moved.second), "重定位",
                           pe32_plus ? "DIR64" : "HIGHLOW"},
                          {Hex(f.patched), "00000001", "未解释", ""},
                          {Hex(f.a1_slot), pointer, "导入地址表", "alpha.dll!A1"},
                          {Hex(f.a2_slot), pointer, "导入地址表", "alpha.dll+00001234"},
                          {Hex(f.beta_slot), pointer, "导入地址表", "不在已载入的模块中"},
                          // Left as the file has it where the loader moves it.
                          {Hex(f.kept_slot + kept.first), Hex(kept.second), "未解释", ""},
                          {Hex(f.unreadable_page), "00001000", "无法读取", ""},
                      });
      uint64_t bytes = 0;
      for (const Difference& run : expected) bytes += std::stoull(run.length, nullptr, 16);
      expected.push_back(
          {"", Hex(bytes), "合计",
           "重定位 " + std::to_string(rewritten ? 2 : 1) + "，导入地址表 3，未解释 2，无法读取 1"});
      EXPECT_EQ(RunsOf(compared), expected);
      // The bytes of a row: memory's, then the file's.
      const std::vector<std::string>& patched = compared.rows[rewritten ? 2 : 1];
      EXPECT_EQ(patched[2], ".text");
      EXPECT_EQ(patched[5], "87");
      EXPECT_EQ(patched[6], "78");
      EXPECT_EQ(compared.rows[expected.size() - 2][5], "") << "an unread page shows no bytes";
      EXPECT_FALSE(module->FileFailure().Failed());
    }
  }
}

// At its preferred base nothing is moved: the relocations explain no byte, and a slot the
// loader would have moved is no difference.
TEST(FileComparison, AtItsPreferredBaseNothingIsMoved) {
  TargetImages images = test::BuildTarget(false, false);
  images.facts.base = images.facts.file_base;
  // The moved slot as the loader leaves it there: as the file has it.
  images.memory[images.facts.moved_slot + 2] = 0x40;
  images.memory[images.facts.moved_slot + 3] = 0x00;
  test::FakeProcess process;
  test::PlaceTarget(images, process);
  const auto module = test::RunningTarget(images, process);
  const std::vector<Difference> runs = RunsOf(Compare(*module));
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().detail, "重定位 0，导入地址表 3，未解释 1，无法读取 1");
}

TEST(FileComparison, WithoutItsFileOrItsProcessNothingIsListed) {
  const TargetImages images = test::BuildTarget(false, false);
  test::FakeProcess process;
  test::PlaceTarget(images, process);
  const auto gone = test::RunningTarget(images, process, /*file_gone=*/true);
  const Compared compared = Compare(*gone);
  EXPECT_FALSE(compared.result.present);
  EXPECT_TRUE(compared.rows.empty());
  EXPECT_EQ(ToUtf8(gone->FileFailure().system_reason), "No such file or directory");

  // A file, not a module of a process, has nothing to be compared with.
  MemoryReader file(images.file);
  ImageContext image(file);
  test::RecordingSink sink;
  EXPECT_FALSE(ListFileComparison(image, sink).present);
}

// A process that ends part way: the rows read so far stay, and the memory's reader says
// why the rest is missing.
TEST(FileComparison, AProcessThatEndsEndsTheComparison) {
  const TargetImages images = test::BuildTarget(true, false);
  test::FakeProcess process;
  test::PlaceTarget(images, process);
  const auto module = test::RunningTarget(images, process);
  process.EndAfter(process.Reads() + 3);
  const Compared compared = Compare(*module);
  EXPECT_TRUE(module->Memory().ReadError().Failed());
  EXPECT_EQ(ToUtf8(module->Memory().ReadError().system_reason), "进程已结束");
  for (const auto& row : compared.rows) EXPECT_NE(row[3], "合计") << "no total of a part";
}

TEST(ExportNames, AnAddressIsNamedByTheModuleThatHoldsIt) {
  const TargetImages images = test::BuildTarget(false, false);
  const test::TargetFacts& f = images.facts;
  test::FakeProcess process;
  test::PlaceTarget(images, process);
  const auto module = test::RunningTarget(images, process);
  ExportNames names(*module);
  EXPECT_EQ(ToUtf8(names.Describe(f.alpha_base + 0x1020)), "alpha.dll!A2");
  EXPECT_EQ(ToUtf8(names.Describe(f.beta_base + 0x1100)), "beta.dll!#5");
  EXPECT_EQ(ToUtf8(names.Describe(f.beta_base + 0x1101)), "beta.dll+00001101");
  EXPECT_EQ(ToUtf8(names.Describe(f.base + 0x1000)), "target.exe+00001000");
  EXPECT_EQ(ToUtf8(names.Describe(f.no_module)), "不在已载入的模块中");
}

// The file as the loader maps it: SizeOfHeaders of headers, each section's raw data at its
// RVA up to its VirtualSize rounded to the alignment, zeros everywhere else.
TEST(LoaderView, TheFileAsTheLoaderLaysItOut) {
  const TargetImages images = test::BuildTarget(false, false);
  MemoryReader reader(images.file);
  ImageContext file(reader);
  LoaderView view(file);
  EXPECT_EQ(view.SizeOfImage(), 0x6000u);
  std::vector<uint8_t> mapped(0x6000, 0xEE);
  view.Read(0, mapped.data(), mapped.size());
  std::vector<uint8_t> expected(0x6000, 0);
  std::copy_n(images.file.begin(), 0x400, expected.begin());
  // .text's raw data is 0x200 bytes, within its VirtualSize of 0x100 rounded to 0x1000.
  std::copy_n(images.file.begin() + 0x400, 0x200, expected.begin() + 0x1000);
  std::copy_n(images.file.begin() + 0x600, 0x400, expected.begin() + 0x2000);
  std::copy_n(images.file.begin() + 0xA00, 0x200, expected.begin() + 0x3000);
  std::copy_n(images.file.begin() + 0xC00, 0x200, expected.begin() + 0x5000);
  EXPECT_EQ(mapped, expected);
  // Past SizeOfImage nothing is mapped.
  uint8_t past[4] = {1, 1, 1, 1};
  view.Read(0x5FFE, past, sizeof past);
  EXPECT_EQ(past[2], 0);
  EXPECT_EQ(past[3], 0);
}

}  // namespace
}  // namespace orv
