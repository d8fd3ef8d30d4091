// An image file as the loader maps it, read by RVA: SizeOfHeaders bytes of headers, then
// each section's raw data at its VirtualAddress, as much of it as the section's aligned
// VirtualSize takes, and zeros everywhere else up to SizeOfImage. What a module's memory
// is compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_context.h"

namespace orv {

// How much of the image a section takes: its VirtualSize, or its SizeOfRawData where
// VirtualSize is 0, as the loader maps it, rounded up to `section_alignment`.
uint64_t MappedSectionSize(uint32_t virtual_size, uint32_t raw_size, uint32_t section_alignment);

class LoaderView {
 public:
  // `file` is read in the file layout.
  explicit LoaderView(ImageContext& file);

  // Copies the mapped bytes from `rva` on into `out`, zeros where the loader maps none.
  void Read(uint64_t rva, uint8_t* out, size_t size);
  uint32_t SizeOfImage() const { return size_of_image_; }

 private:
  // A stretch of the file that the loader maps at `rva`; later stretches cover earlier
  // ones where they meet, as later sections do.
  struct Stretch {
    uint64_t rva;
    uint64_t offset;
    uint64_t size;
  };
  FileReader& file_;
  uint32_t size_of_image_ = 0;
  std::vector<Stretch> stretches_;
};

}  // namespace orv
