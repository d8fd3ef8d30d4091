/*
 * Fills a report list with one row per section header, pulling the headers from a walk that starts
 * at the offset found for the section table.
 */
#include "section_listing.h"

#include "image/layout.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 6> kSectionColumns = {{
    {u"名称", 75},
    {u"VOffset", 75},
    {u"VSize", 75},
    {u"ROffset", 75},
    {u"RSize", 75},
    {u"标志", 75},
}};

bool ListSections(FileReader& file, ReportList& list) {
  SectionWalk walk(file, FindSectionTable(file).offset);
  IMAGE_SECTION_HEADER header{};
  // The list is asked first, so once it wants no more rows no further header is read.
  for (uint64_t row = 0; list.WantsMoreRows() && walk.NextSectionHeader(header); ++row) {
    list.InsertRow(row, ReadSectionName(header));
    list.SetCell(row, 1, Hex8Text(header.VirtualAddress));
    list.SetCell(row, 2, Hex8Text(header.VirtualSize));
    list.SetCell(row, 3, Hex8Text(header.PointerToRawData));
    list.SetCell(row, 4, Hex8Text(header.SizeOfRawData));
    list.SetCell(row, 5, Hex8Text(header.Characteristics));
  }
  return walk.CutAtBound();
}

}  // namespace orv
