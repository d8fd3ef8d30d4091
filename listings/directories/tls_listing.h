// The rows of the TLS directory (data directory entry 9): its fields at the image's
// layout, then the callbacks that the loader runs before the entry point.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 字段, 值, 含义, as in the header tables.
extern const std::array<ColumnSpec, 3> kTlsColumns;

// StartAddressOfRawData, EndAddressOfRawData, AddressOfIndex and AddressOfCallBacks (VAs,
// 8 digits in PE32 and 16 in PE32+, each with its RVA and where it lies), SizeOfZeroFill
// and Characteristics (with its alignment); then one row "Callback N" per pointer-sized VA
// of the array at AddressOfCallBacks, up to a zero one, the end of the file or the
// sink's bound. Not present when the image's Directory(9) is absent.
ListingResult ListTls(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kTlsTable = RowsTable("tls", kTlsColumns, ListTls, kDirectoryTls);

// "ALIGN_16BYTES" and its kin for bits 20-23 of a section's or the TLS directory's
// Characteristics; empty for none.
std::u16string AlignmentText(uint32_t characteristics);

}  // namespace orv
