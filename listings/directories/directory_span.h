// Where a data directory's table lies, for the listings of the loader's directories: each
// reads records of one size from it where the loader maps them, as many as both the
// entry's Size and the file hold, so that no count read from the file decides how much is
// read.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

struct DirectorySpan {
  bool present = false;
  uint32_t rva = 0;
  uint32_t offset = 0;  // 0 when no section's raw data holds the RVA (the failure is counted)
  bool found = false;
  uint32_t size = 0;

  // How many records of `record_size` bytes lie within Size and within what the file holds
  // for the image from the RVA on: a table that runs out of its section's raw data ends
  // there.
  uint64_t Records(uint32_t record_size, MappedReader& mapped) const;
  // Where record `index` lies; each is read by its own RVA, so that a table that goes on
  // into the next section's raw data reads it. Past 2^32 nothing is mapped.
  uint64_t RecordRva(uint32_t record_size, uint64_t index) const {
    return rva + uint64_t{record_size} * index;
  }
};

// A VA as a cell at the image's layout (8 or 16 digits), and its meaning: its RVA and
// where that lies, "无法定位地址" for one that no RVA reaches, nothing for 0.
struct VaCells {
  std::u16string value, meaning;
};
VaCells DescribeVa(ImageContext& image, uint64_t va);

// Directory entry `index` of the image, translated; its failure counts at once.
DirectorySpan FindDirectorySpan(ImageContext& image, int index, FailureCount& failures);

// How many records of `record_size` bytes lie from `rva` on, within `size` bytes and within
// what the file holds for the image there.
uint64_t RecordsWithin(MappedReader& mapped, uint64_t rva, uint64_t size, uint32_t record_size);

// The file offset of `rva`, for a cell, when the record read there lies in the file; its
// failure counts for the row.
uint32_t OffsetOfRecord(ImageContext& image, uint64_t rva, FailureCount& failures);

}  // namespace orv
