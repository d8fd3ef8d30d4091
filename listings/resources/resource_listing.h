// The rows of the resource table: one per data entry of the resource tree, in file order.
#pragma once

#include <array>
#include <string>

#include "image/image_context.h"
#include "image/text.h"
#include "listings/resources/resource_tree.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 8> kResourceColumns;

// The cells of one entry's row: type, name, language (LANGID and locale name), data RVA,
// its file offset, size, code page and the section that holds the data. The resource
// viewer shows the same as the fields of the entry.
class ResourceEntryCells {
 public:
  ResourceEntryCells(ImageContext& image, const ResourceEntry& entry);
  // Valid while this lives.
  std::array<CellView, 8> Cells() const {
    return {type_, name_, language_, rva_, offset_, size_, code_page_, section_};
  }
  bool translated = true;  // a section holds the data's RVA
  bool past_end = false;   // the data runs past the end of the file

 private:
  ResourceEntryCells(ImageContext& image, const ResourceEntry& entry, Translated<uint32_t> offset);
  std::u16string type_, name_, language_;
  HexText rva_, offset_, size_;
  std::u16string code_page_, section_;
};

// An offset that no section holds counts as a failed translation; data past the end of
// the file gives kNoticeResourceDataPastEnd.
ListingResult ListResources(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kResourceTable =
    RowsTable("resources", kResourceColumns, ListResources, kDirectoryResource);

}  // namespace orv
