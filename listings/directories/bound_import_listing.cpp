#include "listings/directories/bound_import_listing.h"

#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"

namespace orv {

const std::array<ColumnSpec, 5> kBoundImportColumns = {{
    {u"种类", 50, 4},
    {u"TimeDateStamp", 100, 8},
    {u"OffsetModuleName", 115, 4},
    {u"NumberOfModuleForwarderRefs", 180, 4},
    {u"名称", 200, 0},
}};

namespace {

constexpr uint32_t kRecordSize = 8;

}  // namespace

ListingResult ListBoundImports(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryBoundImport, failures);
  result.present = span.present;
  const uint64_t records = span.Records(kRecordSize, image.Mapped());
  uint64_t forwarders = 0;  // the references still to come of the last descriptor
  for (uint64_t i = 0; i < records; ++i) {
    uint8_t b[kRecordSize] = {};
    image.Mapped().ReadAt(span.RecordRva(kRecordSize, i), b, sizeof b);
    const uint32_t stamp = LoadU32(b);
    const uint16_t name_offset = LoadU16(b + 4), count = LoadU16(b + 6);
    const bool forwarder = forwarders > 0;
    if (forwarder) {
      --forwarders;
    } else {
      if (stamp == 0 && name_offset == 0 && count == 0) break;
      forwarders = count;
    }
    char16_t buffer[kMaxNarrowString];
    // The name's place counts from the table's start, in the image as in the file.
    const CellView name =
        ReadNarrowStringAt(image.Mapped(), uint64_t{span.rva} + name_offset, buffer);
    const HexText stamp_text = Hex8Text(stamp), name_text = Hex4Text(name_offset),
                  count_text = Hex4Text(count);
    if (!failures.Emit(sink,
                       std::array<CellView, 5>{forwarder ? u"转发" : u"模块", stamp_text, name_text,
                                               count_text, name},
                       result)) {
      break;
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
