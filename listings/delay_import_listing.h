// The rows of the delay-load directory (data directory entry 13): one per delay-load
// descriptor, and the thunks of one descriptor's import name table. The import viewer
// lists the same libraries after its ordinary ones.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// DllName and the descriptor's eight fields, as they are in the file.
extern const std::array<ColumnSpec, 9> kDelayImportDescriptorColumns;
// The thunks have the import thunks' columns, kImportThunkColumns.

// One row per 32-byte descriptor of entry 13, up to an all-zero one (the end of the file
// reads as zero): the library name read at DllNameRVA, then Attributes, DllNameRVA,
// ModuleHandleRVA, ImportAddressTableRVA, ImportNameTableRVA, BoundImportAddressTableRVA,
// UnloadInformationTableRVA and TimeDateStamp. A descriptor whose Attributes bit 0 is clear
// holds VAs, which are translated as VAs. Not present when the image's Directory(13) is
// absent.
ListingResult ListDelayImportDescriptors(ImageContext& image, RowSink& sink);

// The same descriptors in the import viewer's upper-list shape (kImportDescriptorColumns):
// the library name followed by kDelayLoadMarkText, ImportNameTableRVA, TimeDateStamp, an
// empty ForwarderChain, DllNameRVA and ImportAddressTableRVA. Row n is descriptor n, whose
// thunks ListDelayImportThunks lists.
ListingResult ListDelayImportLibraries(ImageContext& image, RowSink& sink);

// The thunks of descriptor `index`'s import name table, up to a zero thunk, in the columns
// of the import thunks; a name entry's address is a VA where the descriptor holds VAs. No
// row when ImportNameTableRVA is 0. Not present, and no row, when entry 13 is not.
ListingResult ListDelayImportThunks(ImageContext& image, uint64_t index, RowSink& sink);
inline constexpr TableFacts kDelayImportTable = {
    "delay imports",
    TableShape::kDescriptors,
    ColumnsOf(kDelayImportDescriptorColumns),
    {ListDelayImportDescriptors, ListDelayImportThunks, "delay thunks of"},
    kDirectoryDelayImport};

}  // namespace orv
