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

namespace {

Translated<uint32_t> DataOffset(ImageContext& image, const ResourceEntry& entry) {
  return image.Map().RvaToOffset(entry.data_rva);
}

}  // namespace

ResourceEntryCells::ResourceEntryCells(ImageContext& image, const ResourceEntry& entry)
    : ResourceEntryCells(image, entry, DataOffset(image, entry)) {}

ResourceEntryCells::ResourceEntryCells(ImageContext& image, const ResourceEntry& entry,
                                       Translated<uint32_t> offset)
    : translated(offset.found),
      past_end(uint64_t{offset.value} + entry.size > image.File().Size()),
      type_(ResourceKeyText(entry, 0)),
      name_(ResourceKeyText(entry, 1)),
      language_(ResourceLanguageKeyText(entry)),
      rva_(Hex8Text(entry.data_rva)),
      offset_(Hex8Text(offset.value)),
      size_(Hex8Text(entry.size)),
      code_page_(Decimal(entry.code_page)),
      section_(image.Map().DescribeLocation(entry.data_rva)) {}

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
    return Emit(row.Cells());
  }
};

}  // namespace

ListingResult ListResources(ImageContext& image, RowSink& sink) {
  return ListResourceRows<ResourceRows>(image, sink);
}

}  // namespace orv
