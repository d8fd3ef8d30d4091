/*
 * Turns the section table into rows, one header at a time. SectionWalk gives the headers, each
 * number becomes hexadecimal text, and FailureCount hands the row to the sink and counts it once
 * taken. The loop ends when the walk has no further header or at the first row the sink refuses.
 */
#include "listings/section_listing.h"

#include "image/layout.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 6> kSectionColumns = {{
    {u"名称", 75, 8},
    {u"VOffset", 75, 8},
    {u"VSize", 75, 8},
    {u"ROffset", 75, 8},
    {u"RSize", 75, 8},
    {u"标志", 75, 8},
}};

ListingResult ListSections(ImageContext& image, RowSink& sink) {
  SectionWalk walk(image.File(), SectionTableOf(image.Dos(), image.Nt()));
  ListingResult result;
  FailureCount failures;
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) {
    // Named, so that the texts outlive the views of the row.
    const std::u16string name = ReadSectionName(header);
    const HexText va = Hex8Text(header.VirtualAddress), vsize = Hex8Text(header.VirtualSize),
                  raw = Hex8Text(header.PointerToRawData), rsize = Hex8Text(header.SizeOfRawData),
                  flags = Hex8Text(header.Characteristics);
    const std::array<CellView, 6> cells = {name, va, vsize, raw, rsize, flags};
    if (!failures.Emit(sink, cells, result)) {
      // Taken on this exit too, so that a stopped listing also reports the walk's cut.
      result.section_table = walk.Cut();
      return result;
    }
  }
  result.section_table = walk.Cut();
  return result;
}

}  // namespace orv
