#include "listings/resources/resource_listing.h"

#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_rows.h"

namespace orv {

const std::array<ColumnSpec, 8> kResourceColumns = {{
    {u"类型", 100, 12},
    {u"名称", 100, 12},
    {u"语言", 90, 14},
    {u"数据RVA", 75, 8},
    {u"文件偏移", 75, 8},
    {u"大小", 75, 8},
    {u"代码页", 60, 6},
    {u"区段", 70, 8},
}};

ResourceEntryCells::ResourceEntryCells(ImageContext& image, const ResourceEntry& entry) {
  const Translated<uint32_t> offset = image.Map().RvaToOffset(entry.data_rva);
  translated = offset.found;
  past_end = uint64_t{offset.value} + entry.size > image.File().Size();
  cells = {ResourceKeyText(entry, 0),
           ResourceKeyText(entry, 1),
           ResourceLanguageKeyText(entry),
           Hex8(entry.data_rva),
           Hex8(offset.value),
           Hex8(entry.size),
           Decimal(entry.code_page),
           image.Map().DescribeLocation(entry.data_rva)};
}

namespace {

class ResourceRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;
  // Every row shows its keys.
  bool ReadsNames() const override { return true; }

  bool Entry(const ResourceEntry& entry) override {
    const ResourceEntryCells row(image_, entry);
    if (!row.translated) failures_.Take(Translated<uint32_t>{0, false});
    if (row.past_end) rows_.notices |= kNoticeResourceDataPastEnd;
    const std::array<std::u16string, 8>& c = row.cells;
    return Emit(std::array<CellView, 8>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
  }
};

}  // namespace

ListingResult ListResources(ImageContext& image, RowSink& sink) {
  return ListResourceRows<ResourceRows>(image, sink);
}

}  // namespace orv
