#include "listings/resources/string_table_listing.h"

#include <string>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_tree.h"

namespace orv {

const std::array<ColumnSpec, 3> kStringTableColumns = {{
    {u"语言", 100, 14},
    {u"ID", 60, 5},
    {u"字符串", 480, 0},
}};

namespace {

constexpr uint32_t kStringsPerBlock = 16;
// Sixteen lengths and sixteen strings of at most 65,535 characters.
constexpr size_t kMaxBlockSize = kStringsPerBlock * (2 + 2 * size_t{0xFFFF});

class StringRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr || !entry.keys[0]->Is(kResourceString)) return true;
    // A block named by a string, or without a language level, has no ids.
    if (entry.keys[1] == nullptr || entry.keys[1]->named) return true;
    const uint32_t first = (entry.keys[1]->id - 1) * kStringsPerBlock;
    language_ = entry.keys[2] == nullptr ? std::u16string()
                : entry.keys[2]->named   ? entry.keys[2]->name
                                         : ResourceLanguageText(entry.keys[2]->id);
    ReadData(entry, kMaxBlockSize);
    size_t at = 0;
    for (uint32_t index = 0; index < kStringsPerBlock && at + 2 <= bytes_.size(); ++index) {
      size_t length = LoadU16(&bytes_[at]);
      at += 2;
      if (length == 0) continue;
      if (at + 2 * length > bytes_.size()) {
        rows_.notices |= kNoticeStringCut;
        length = (bytes_.size() - at) / 2;
      }
      text_.resize(length);
      for (size_t c = 0; c < length; ++c)
        text_[c] = static_cast<char16_t>(LoadU16(&bytes_[at + 2 * c]));
      at += 2 * length;
      // Ids are 16 bits: block 0 wraps to the top, as the loader's arithmetic does.
      const std::u16string id = Decimal((first + index) & 0xFFFF);
      if (!Emit(std::array<CellView, 3>{language_, id, text_})) return false;
    }
    return true;
  }

 private:
  std::u16string language_;
  std::u16string text_;
};

}  // namespace

ListingResult ListStringTables(ImageContext& image, RowSink& sink) {
  return ListResourceRows<StringRows>(image, sink);
}

}  // namespace orv
