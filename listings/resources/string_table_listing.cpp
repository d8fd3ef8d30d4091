#include "listings/resources/string_table_listing.h"

#include <string>

#include "image/text.h"
#include "listings/resources/resource_rows.h"
#include "listings/resources/string_block.h"

namespace orv {

const std::array<ColumnSpec, 3> kStringTableColumns = {{
    {u"语言", 100, 14},
    {u"ID", 60, 5},
    {u"字符串", 480, 0},
}};

namespace {

class StringRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr || !entry.keys[0]->Is(kResourceString)) return true;
    // A block named by a string, or without a language level, has no ids.
    if (entry.keys[1] == nullptr || entry.keys[1]->named) return true;
    const std::u16string language = ResourceLanguageKeyText(entry);
    const StringBlock* block = Read(blocks_, entry, kMaxStringBlockSize, ReadStringBlock);
    if (block == nullptr) return false;
    for (uint32_t index = 0; index < kStringsPerBlock; ++index) {
      const std::u16string_view text = block->String(index);
      if (text.empty()) continue;
      const std::u16string id = Decimal(StringId(entry.keys[1]->id, index));
      if (!Emit(std::array<CellView, 3>{language, id, text})) return false;
    }
    return true;
  }

 private:
  RangeCache<StringBlock> blocks_;
};

}  // namespace

ListingResult ListStringTables(ImageContext& image, RowSink& sink) {
  return ListResourceRows<StringRows>(image, sink);
}

}  // namespace orv
