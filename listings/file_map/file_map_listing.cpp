#include "listings/file_map/file_map_listing.h"

#include <string>

#include "image/text.h"
#include "listings/file_map/file_map.h"
#include "listings/offset_text.h"

namespace orv {

const std::array<ColumnSpec, 6> kFileMapColumns = {{
    {u"起始", 80, 8},
    {u"结束", 80, 8},
    {u"大小", 80, 8},
    {u"RVA", 80, 8},
    {u"深度", 45, 4},
    {u"内容", 220, 0},
}};

ListingResult ListFileMap(ImageContext& image, RowSink& sink) {
  const FileMap map = BuildFileMap(image);
  ListingResult result;
  result.notices = map.Notices();
  FailureCount failures;
  sink.ExpectRows(map.Rows().size());
  for (const FileMapRow& row : map.Rows()) {
    const std::u16string start = OffsetText(row.start), end = OffsetText(row.end),
                         size = OffsetText(row.Size()), rva = row.mapped ? Hex8(row.rva) : u"",
                         depth = Decimal(row.depth);
    if (!failures.Emit(sink, std::array<CellView, 6>{start, end, size, rva, depth, row.what},
                       result))
      break;
  }
  return result;
}

}  // namespace orv
