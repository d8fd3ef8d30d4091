// The rows of the exception directory (data directory entry 3): the function table that
// unwinding reads, as x64 RUNTIME_FUNCTION entries or as ARM64 or ARM (Thumb-2) ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// BeginAddress, EndAddress, the unwind word (UnwindInfoAddress or ARM64's UnwindData),
// its form, the unwind version, its flags, its count of codes, the function's length and
// where BeginAddress lies.
extern const std::array<ColumnSpec, 9> kExceptionColumns;

// One row per entry, as many as Size and the file hold: 8 bytes on ARM64 and ARMNT, 12
// on every other machine. An x64 entry's unwind word is the RVA of its UNWIND_INFO (form
// UNWIND_INFO: version, flags EHANDLER | UHANDLER | CHAININFO, CountOfCodes), or with bit
// 0 set that of a chained entry (form 链式). An ARM64 entry's is the RVA of its .xdata
// record (form xdata: Vers, X and E, CodeWords, FunctionLength) or packed unwind data
// (packed, packed fragment: FunctionLength and the packed fields). An ARMNT entry has the
// same two words with ARM's own fields (xdata adds F) and lengths in halfwords. Not
// present when the image's Directory(3) is absent.
ListingResult ListExceptions(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kExceptionTable =
    RowsTable("exceptions", kExceptionColumns, ListExceptions, kDirectoryException);

// The function that row `row` describes: BeginAddress and its length in bytes (EndAddress
// less BeginAddress, or an ARM entry's FunctionLength); nothing past the rows.
struct ExceptionFunction {
  uint32_t begin;
  uint32_t length;
};
std::optional<ExceptionFunction> ExceptionFunctionAt(ImageContext& image, uint64_t row);

}  // namespace orv
