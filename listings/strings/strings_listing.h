// The strings table: every string of the file, or of a stretch of it, in file order, with
// its offset, its RVA and where it lies, found by the rules of string_scan.h.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/listing_options.h"
#include "listings/row_sink.h"
#include "listings/strings/string_scan.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kStringColumns;

struct StringOptions {
  StringRule rule;
  // The stretch of the file read, [begin, end): the whole file, or one section's data.
  uint64_t begin = 0;
  uint64_t end = UINT64_MAX;
};

// Told how far the scan has read, after every block; false ends the scan.
class StringProgress {
 public:
  virtual ~StringProgress() = default;
  virtual bool Read(uint64_t done, uint64_t total) = 0;
};

// The bytes read at once: the scan's memory is this and the strings of a few blocks.
inline constexpr size_t kStringBlock = 256 * 1024;

// Rows of the offset (8 hexadecimal digits, 16 past 4 GiB), the RVA through the address
// map (empty where neither a section's raw data nor the headers hold the offset), the
// place (string_places.h), the encoding, the length in characters and the text. A
// string's place and RVA are those of its first byte.
ListingResult ListStrings(ImageContext& image, const StringOptions& options, RowSink& sink,
                          StringProgress* progress = nullptr);
// The whole file by the default rule, and by the rule of `options`.
ListingResult ListStrings(ImageContext& image, RowSink& sink);
ListingResult ListStrings(ImageContext& image, const ListingOptions& options, RowSink& sink);
inline constexpr TableFacts kStringsTable = {"strings",
                                             TableShape::kRows,
                                             ColumnsOf(kStringColumns),
                                             {ListStrings, nullptr, "", ListStrings}};

}  // namespace orv
