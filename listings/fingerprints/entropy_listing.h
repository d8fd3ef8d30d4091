// The entropy of each section's raw data and of the whole file.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 名称, 起始, 大小, 熵, MD5, 属性.
extern const std::array<ColumnSpec, 6> kEntropyColumns;

// One row per section header: its name, the start and size of its raw data
// (SectionRawRange), their entropy in bits per byte to three decimals (0.000 for none),
// their MD5, and 可执行 / 可写 as its flags say; then the whole file, named 整个文件,
// without the MD5 that the file hashes give. The sections' rows end, with a notice, at
// the first header past the budget of the per-section figures.
ListingResult ListEntropy(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListEntropy(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kEntropyTable = RowsTable("entropy", kEntropyColumns, ListEntropy);

}  // namespace orv
