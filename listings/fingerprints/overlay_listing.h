// The overlay: bytes past everything the headers describe.
#pragma once

#include <cstdint>
#include <optional>

#include "image/image_context.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// Where the overlay starts, or nothing when there is none: the largest end, not past the
// end of the file, of the optional header, of every section's raw data (PointerToRawData
// as written) and of every data directory but the security directory (its RVA translated
// to an offset; an RVA that no section holds counts as an offset when it is in the
// file), the common reader's rule. There is an overlay when the file is longer.
std::optional<uint64_t> OverlayStart(ImageContext& image);

// Five rows in kFigureColumns: 偏移 (无 without an overlay), 大小 (decimal), 熵, 前 16 字节
// (in hexadecimal) and 类型: 证书表 when the security directory starts there, COFF 符号表
// when PointerToSymbolTable does, else 未知.
ListingResult ListOverlay(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListOverlay(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kOverlayTable = RowsTable("overlay", kFigureColumns, ListOverlay);

}  // namespace orv
