// The image's checksum: the one the header holds beside the one the loader's checksum
// function computes over the file.
#pragma once

#include <cstdint>

#include "image/image_context.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The checksum of the whole file: its 16-bit little-endian words (an odd last byte padded
// with zero) added with the carry folded back, the four bytes of the CheckSum field at
// e_lfanew + 88 counted as zero wherever they lie, masked to 16 bits, plus the file's
// length.
uint32_t ComputeImageChecksum(FileReader& file, uint64_t checksum_offset);

// Three rows in kFigureColumns: 存储值 and 计算值 in eight digits, and 结果: 一致, 不一致, or
// 未设置 for a stored 0.
ListingResult ListChecksum(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kChecksumTable = RowsTable("checksum", kFigureColumns, ListChecksum);

}  // namespace orv
