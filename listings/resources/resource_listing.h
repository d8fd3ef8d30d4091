// The rows of the resource table: one per data entry of the resource tree, in file order.
#pragma once

#include <array>
#include <string>

#include "image/image_context.h"
#include "listings/resources/resource_tree.h"
#include "listings/row_sink.h"

namespace orv {

extern const std::array<ColumnSpec, 8> kResourceColumns;

// The cells of one entry's row: type, name, language (LANGID and locale name), data RVA,
// its file offset, size, code page and the section that holds the data. The resource
// viewer shows the same as the fields of the entry.
struct ResourceEntryCells {
  ResourceEntryCells(ImageContext& image, const ResourceEntry& entry);
  std::array<std::u16string, 8> cells;
  bool translated = true;  // a section holds the data's RVA
  bool past_end = false;   // the data runs past the end of the file
};

// An offset that no section holds counts as a failed translation; data past the end of
// the file gives kNoticeResourceDataPastEnd.
ListingResult ListResources(ImageContext& image, RowSink& sink);

}  // namespace orv
