// A module's memory saved as an image file: the fields that change, the bytes that do not,
// the tables that read the same as in memory, and a save that cannot finish.
#include "listings/memory/saved_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_context.h"
#include "listings/directories/relocation_listing.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/import_listing.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/support/running_images.h"

namespace orv {
namespace {

std::vector<uint8_t> Saved(FileReader& memory, uint64_t base) {
  SavedImage image(memory, base);
  std::vector<uint8_t> file;
  EXPECT_TRUE(image.Write([&](const uint8_t* data, size_t size) {
    file.insert(file.end(), data, data + size);
    return true;
  }));
  EXPECT_EQ(file.size(), image.Size());
  return file;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  return LoadU32(bytes.data() + at);
}

template <typename List>
std::vector<std::vector<std::string>> Listed(ImageContext& image, List list) {
  test::RecordingSink sink;
  list(image, sink);
  return sink.Utf8();
}

TEST(SavedImage, SectionsHoldTheMemoryAtTheirAddresses) {
  for (const bool pe32_plus : {false, true}) {
    SCOPED_TRACE(pe32_plus ? "PE32+" : "PE32");
    const test::TargetImages images = test::BuildTarget(pe32_plus, false);
    const test::TargetFacts& f = images.facts;
    MemoryReader memory(images.memory);
    const std::vector<uint8_t> file = Saved(memory, f.base);
    ASSERT_EQ(file.size(), images.memory.size());

    // What changes: FileAlignment, ImageBase, CheckSum and each section's raw data.
    std::vector<uint8_t> expected = images.memory;
    const size_t nt = 0x80;  // the builder's e_lfanew
    const size_t optional = nt + test::kNtMagic;
    auto put32 = [&](size_t at, uint32_t value) {
      for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put32(nt + test::kNtFileAlignment, 0x1000);
    if (pe32_plus) {
      put32(nt + test::kNtImageBase64, static_cast<uint32_t>(f.base));
      put32(nt + test::kNtImageBase64 + 4, static_cast<uint32_t>(f.base >> 32));
    } else {
      put32(nt + test::kNtImageBase, static_cast<uint32_t>(f.base));
    }
    const size_t table = optional + (pe32_plus ? 240 : 224);
    // Each VirtualSize (0x100, 0x300, 0x80, 0x1000, 0x18) rounded to the page.
    for (size_t i = 0; i < 5; ++i) {
      const size_t header = table + 40 * i;
      put32(header + 20, U32(expected, header + 12));  // PointerToRawData = VirtualAddress
      put32(header + 16, 0x1000);
    }
    put32(nt + test::kNtCheckSum, U32(file, nt + test::kNtCheckSum));
    EXPECT_EQ(file, expected);
    MemoryReader saved(file);
    EXPECT_EQ(U32(file, nt + test::kNtCheckSum),
              ComputeImageChecksum(saved, nt + test::kNtCheckSum));
    EXPECT_NE(U32(file, nt + test::kNtCheckSum), 0u);

    // Read as a file, it lists what memory lists: the offsets are the RVAs in both.
    BlockCacheReader memory_cache(memory), saved_cache(saved);
    ImageContext in_memory(memory_cache, f.base, ImageLayout::kMapped), as_file(saved_cache);
    EXPECT_EQ(Listed(as_file, ListImportDescriptors), Listed(in_memory, ListImportDescriptors));
    for (uint64_t library : {0, 1}) {
      const auto thunks = [library](ImageContext& image, RowSink& sink) {
        return ListImportThunks(image, library, sink);
      };
      EXPECT_EQ(Listed(as_file, thunks), Listed(in_memory, thunks));
    }
    EXPECT_EQ(Listed(as_file, ListRelocations), Listed(in_memory, ListRelocations));
    EXPECT_EQ(Listed(as_file, ListRelocations).size(), 4u)
        << "two blocks of an entry and an ABSOLUTE";
  }
}

// A save that cannot finish says so: memory that could no longer be read, or a write that
// failed.
TEST(SavedImage, ASaveThatCannotFinishFails) {
  const test::TargetImages images = test::BuildTarget(false, false);
  test::FakeProcess process;
  test::PlaceTarget(images, process);
  const auto module = test::RunningTarget(images, process);
  SavedImage image(module->Memory(), images.facts.base);
  EXPECT_FALSE(image.Write([](const uint8_t*, size_t) { return false; }));
  process.EndAfter(process.Reads());
  EXPECT_FALSE(image.Write([](const uint8_t*, size_t) { return true; }));
  EXPECT_TRUE(module->Memory().ReadError().Failed());
}

}  // namespace
}  // namespace orv
