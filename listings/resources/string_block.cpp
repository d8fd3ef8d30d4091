#include "listings/resources/string_block.h"

#include "image/pe_format.h"
#include "listings/format_notice.h"

namespace orv {

StringBlock ReadStringBlock(const std::vector<uint8_t>& data) {
  StringBlock block;
  block.text.reserve(data.size() / 2);
  size_t at = 0;
  for (uint32_t index = 0; index < kStringsPerBlock; ++index) {
    block.starts[index] = block.text.size();
    if (at + 2 > data.size()) continue;
    size_t length = LoadU16(&data[at]);
    at += 2;
    if (at + 2 * length > data.size()) {
      if (length > 0) block.notices |= kNoticeStringCut;
      length = (data.size() - at) / 2;
    }
    const size_t was = block.text.size();
    block.text.resize(was + length);
    for (size_t c = 0; c < length; ++c)
      block.text[was + c] = static_cast<char16_t>(LoadU16(&data[at + 2 * c]));
    at += 2 * length;
  }
  block.starts[kStringsPerBlock] = block.text.size();
  return block;
}

}  // namespace orv
