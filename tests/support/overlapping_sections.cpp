/*
 * Builds a PE32 image that is nothing but headers, so its sections' raw data are the headers
 * themselves.
 */
#include "tests/support/overlapping_sections.h"

#include "tests/support/pe_builder.h"

namespace orv::test {

std::vector<uint8_t> OverlappingSections(uint32_t headers, uint32_t step) {
  PeBuilder pe(0);
  const auto table = static_cast<uint32_t>(pe.SectionHeaderOffset(0));
  const uint32_t size = table + 40 * headers;
  pe.SetNtU32(kNtSizeOfHeaders, 0x200);
  pe.SetNtU32(kNtSectionAlignment, 0x1000);
  pe.SetNtU32(kNtSizeOfImage, 0x1000 * (headers + 1));
  for (uint32_t i = 0; i < headers; ++i) {
    // The size shrinks as the pointer grows, so their sum stays `size`.
    pe.AddSection(".shared", 0x1000, 0x1000 * (i + 1), size - step * i, step * i, 0x60000020);
  }
  pe.Resize(size);
  return pe.Bytes();
}

}  // namespace orv::test
