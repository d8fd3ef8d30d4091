// The entropy of each section's raw data and of the whole file.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 名称, 起始, 大小, 熵, MD5, 属性.
extern const std::array<ColumnSpec, 6> kEntropyColumns;

// Where a section's raw data lies as the common reader takes it: PointerToRawData rounded
// down to 0x200 once FileAlignment is that large, SizeOfRawData long, cut at the end of
// the file.
struct RawRange {
  uint64_t start = 0;
  uint64_t size = 0;
};
RawRange SectionRawRange(const IMAGE_SECTION_HEADER& header, uint32_t file_alignment,
                         uint64_t file_size);

// One row per section header: its name, the start and size of its raw data, their
// entropy in bits per byte to three decimals (0.000 for none), their MD5, and 可执行 / 可写
// as its flags say; then the whole file, named 整个文件, without the MD5 that the file
// hashes give.
ListingResult ListEntropy(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kEntropyTable = RowsTable("entropy", kEntropyColumns, ListEntropy);

}  // namespace orv
