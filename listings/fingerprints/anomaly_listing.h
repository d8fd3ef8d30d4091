// What is unusual about an image, one row each, with the numbers that show it. Nothing
// here is a verdict: a packer, a driver and a damaged file can all show the same rows.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 异常, 数值.
extern const std::array<ColumnSpec, 2> kAnomalyColumns;

// Per section, in table order: writable and executable at once; raw data past the end of
// the file; entropy above 7.2; no raw data but more than 1 MiB of virtual size. Then: the
// entry point outside every section, in one that is not executable, or in the last one;
// NumberOfSections more than the headers the file holds; SizeOfImage other than the end
// of the last section rounded up to SectionAlignment; TLS callbacks; an entry point with
// no import directory or one without any library; a time stamp of 0 or later than `now`
// (seconds since 1970); a checksum that is set but wrong; an overlay.
// The figures are those that the other fingerprint tables compute (the sections'
// entropy, the checksum, the overlay's start); a section past the budget of the figures
// has no entropy row, and a notice says so.
ListingResult ListAnomalies(ImageContext& image, const FingerprintFigures& figures, RowSink& sink,
                            uint64_t now);
ListingResult ListAnomalies(ImageContext& image, RowSink& sink, uint64_t now);
// The same with the clock's time.
ListingResult ListAnomalies(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListAnomalies(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kAnomalyTable = RowsTable("anomalies", kAnomalyColumns, ListAnomalies);

}  // namespace orv
