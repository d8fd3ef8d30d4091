// The rows of the CLR header (data directory entry 14) of a .NET image: its fields, then
// its metadata root with the runtime's version and the metadata streams.
#pragma once

#include <array>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 字段, 值, 含义, as in the header tables.
extern const std::array<ColumnSpec, 3> kClrColumns;

// The 72-byte header's fields (each directory as its VirtualAddress and Size, with where
// it lies; Flags by name; EntryPointToken, or EntryPointRVA with NATIVE_ENTRYPOINT), then
// the metadata root at MetaData: Signature ("BSJB", or a row that says it is not),
// MajorVersion, MinorVersion, Reserved, Length, Version (the runtime's, "v4.0.30319"),
// Flags, Streams, and one row "Stream <name>" per stream header: its Offset, and its
// Size and file offset. The streams are as many as Streams says, within MetaData's Size
// and the file. Not present when the image's Directory(14) is absent.
ListingResult ListClr(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kClrTable =
    RowsTable("clr", kClrColumns, ListClr, kDirectoryComDescriptor);

// The CLR header's Flags by name, joined by " | ".
std::u16string ClrFlagsText(uint32_t flags);
// ".NET", with the metadata's runtime version when it has one (".NET v4.0.30319"), for an
// image whose CLR header leads to a metadata root signed BSJB; empty for any other.
std::u16string DotNetText(ImageContext& image);

}  // namespace orv
