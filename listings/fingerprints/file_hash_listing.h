// The file's fingerprint for looking it up: its size and its MD5, SHA-1 and SHA-256.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 项目, 值: the rows of the fingerprint tables that give one figure each.
extern const std::array<ColumnSpec, 2> kFigureColumns;

// 大小 (bytes, decimal), MD5, SHA-1 and SHA-256 of the whole file in lower-case
// hexadecimal, all three from one reading of it in blocks. Any file, PE or not.
ListingResult ListFileHashes(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListFileHashes(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kFileHashTable =
    RowsTable("file hashes", kFigureColumns, ListFileHashes);

}  // namespace orv
