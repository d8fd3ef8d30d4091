// The overlay: bytes past everything the headers describe.
#pragma once

#include <cstdint>
#include <optional>

#include "image/image_context.h"
#include "image/overlay_start.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// Five rows in kFigureColumns: 偏移 (无 without an overlay), 大小 (decimal), 熵, 前 16 字节
// (in hexadecimal) and 类型: 证书表 when the security directory starts there, COFF 符号表
// when PointerToSymbolTable does, else 未知.
ListingResult ListOverlay(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListOverlay(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kOverlayTable = RowsTable("overlay", kFigureColumns, ListOverlay);

}  // namespace orv
