// Where a data directory's table lies in the file, for the listings of the loader's
// directories: each reads records of one size from it, as many as both the entry's Size
// and the file hold, so that no count read from the file decides how much is read.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

struct DirectorySpan {
  bool present = false;
  uint32_t rva = 0;
  uint32_t offset = 0;  // 0 when no section holds the RVA (the failure is counted)
  bool found = false;
  uint32_t size = 0;

  // How many records of `record_size` bytes lie within Size and within the file.
  uint64_t Records(uint32_t record_size, uint64_t file_size) const;
  uint64_t RecordOffset(uint32_t record_size, uint64_t index) const {
    return offset + uint64_t{record_size} * index;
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

// How many records of `record_size` bytes lie between `offset` and the smaller of
// `offset` + `size` and the end of the file.
uint64_t RecordsWithin(uint64_t offset, uint64_t size, uint32_t record_size, uint64_t file_size);

}  // namespace orv
