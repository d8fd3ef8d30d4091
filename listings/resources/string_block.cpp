#include "listings/resources/string_block.h"

#include "image/pe_format.h"
#include "listings/format_notice.h"

namespace orv {

StringBlock ReadStringBlock(const std::vector<uint8_t>& data) {
  StringBlock block;
  size_t at = 0;
  for (uint32_t index = 0; index < kStringsPerBlock && at + 2 <= data.size(); ++index) {
    size_t length = LoadU16(&data[at]);
    at += 2;
    if (length == 0) continue;
    if (at + 2 * length > data.size()) {
      block.notices |= kNoticeStringCut;
      length = (data.size() - at) / 2;
    }
    std::u16string& text = block.strings[index];
    text.resize(length);
    for (size_t c = 0; c < length; ++c) text[c] = static_cast<char16_t>(LoadU16(&data[at + 2 * c]));
    at += 2 * length;
  }
  return block;
}

}  // namespace orv
