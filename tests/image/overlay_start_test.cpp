// Where the overlay starts: past the headers, the raw data and the directories that
// translate by the loader's rule; a directory that does not translate counts for nothing.
#include "image/overlay_start.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

TEST(OverlayStartTest, CountsWhatTheLoaderMapsFromTheFile) {
  // .text at 0x1000 (raw 0x400..0x600, VirtualSize 0x800), .bss at 0x2000 with no raw
  // data; a file of 0x3000 bytes.
  const struct {
    const char* what;
    std::function<void(PeBuilder&)> change;
    std::optional<uint64_t> start;
  } cases[] = {
      {"the last raw data", [](PeBuilder&) {}, 0x600},
      {"a directory in raw data", [](PeBuilder& b) { b.SetDirectory(6, 0x1100, 0x1000); }, 0x1500},
      {"a directory in .text's virtual tail", [](PeBuilder& b) { b.SetDirectory(5, 0x1300, 0x10); },
       0x600},
      {"a directory in a section without raw data",
       [](PeBuilder& b) { b.SetDirectory(5, 0x2100, 0x10); }, 0x600},
      {"a directory in no section", [](PeBuilder& b) { b.SetDirectory(5, 0x2800, 0x10); }, 0x600},
      {"a directory that ends past the file",
       [](PeBuilder& b) { b.SetDirectory(6, 0x1100, 0x3000); }, 0x600},
      {"the certificate table, a file offset",
       [](PeBuilder& b) { b.SetDirectory(4, 0x600, 0x100); }, 0x600},
      {"SizeOfHeaders", [](PeBuilder& b) { b.SetNtU32(test::kNtSizeOfHeaders, 0x800); }, 0x800},
      {"a section table past the end of the file",
       [](PeBuilder& b) { b.SetNtU16(test::kNtNumberOfSections, 0xFFFF); }, std::nullopt},
      {"raw data up to the end of the file",
       [](PeBuilder& b) {
         b.PutU32(static_cast<size_t>(b.SectionHeaderOffset(1)) + 16, 0x2A00);
         b.PutU32(static_cast<size_t>(b.SectionHeaderOffset(1)) + 20, 0x600);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    PeBuilder b(0x3000);
    b.AddSection(".text", 0x800, 0x1000, 0x200, 0x400);
    b.AddSection(".bss", 0x1000, 0x2000, 0, 0);
    c.change(b);
    MemoryReader reader(b.Bytes());
    ImageContext image(reader);
    EXPECT_EQ(OverlayStart(image), c.start) << c.what;
  }
}

}  // namespace
}  // namespace orv
