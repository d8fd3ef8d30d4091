// The rows of the import table viewer: the descriptors (upper list) and the thunks of
// one descriptor (lower list).
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kImportDescriptorColumns;
extern const std::array<ColumnSpec, 5> kImportThunkColumns;
// The Thunk Value column of a PE32+ image, wide enough in the dump's text for its 16
// digits (a window's columns fit their cells).
inline constexpr int kThunkValueColumn = 2;
inline constexpr size_t kWideThunkValueTextWidth = 16;

// One row per IMAGE_IMPORT_DESCRIPTOR of data directory entry 1, up to an all-zero one.
// Not present when entry 1 is absent.
ListingResult ListImportDescriptors(ImageContext& image, RowSink& sink);

// The thunks of descriptor `index` (its OriginalFirstThunk array, or its FirstThunk array
// when OriginalFirstThunk is 0), up to a zero thunk; no row when both are 0. Not present,
// and no row, when entry 1 is absent.
ListingResult ListImportThunks(ImageContext& image, uint64_t index, RowSink& sink);
inline constexpr TableFacts kImportTable = {"imports",
                                            TableShape::kDescriptors,
                                            ColumnsOf(kImportDescriptorColumns),
                                            {ListImportDescriptors, ListImportThunks, "thunks of"},
                                            kDirectoryImport};

}  // namespace orv
