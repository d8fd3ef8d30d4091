#include "listings/resources/resource_listing.h"

#include <string>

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

class ResourceRows final : public ResourceRowVisitor {
 public:
  ResourceRows(ImageContext& image, RowSink& sink)
      : ResourceRowVisitor(image, sink), file_size_(image.File().Size()) {}
  // Every row shows its keys.
  bool ReadsNames() const override { return true; }

  bool Entry(const ResourceEntry& entry) override {
    for (size_t k = 0; k < 3; ++k) {
      if (entry.keys[k] == nullptr)
        keys_[k].clear();
      else if (k == 2 && !entry.keys[k]->named)
        keys_[k] = ResourceLanguageText(entry.keys[k]->id);
      else
        keys_[k] = ResourceKeyText(*entry.keys[k], static_cast<int>(k));
    }
    const uint32_t offset = failures_.Take(image_.Map().RvaToOffset(entry.data_rva));
    if (uint64_t{offset} + entry.size > file_size_) rows_.notices |= kNoticeResourceDataPastEnd;
    const std::u16string section = image_.Map().DescribeLocation(entry.data_rva);
    const HexText rva = Hex8Text(entry.data_rva), at = Hex8Text(offset),
                  size = Hex8Text(entry.size);
    const std::u16string code_page = Decimal(entry.code_page);
    const std::array<CellView, 8> cells = {keys_[0], keys_[1], keys_[2],  rva,
                                           at,       size,     code_page, section};
    return Emit(cells);
  }

 private:
  uint64_t file_size_;
  std::u16string keys_[3];
};

}  // namespace

ListingResult ListResources(ImageContext& image, RowSink& sink) {
  return ListResourceRows<ResourceRows>(image, sink);
}

}  // namespace orv
