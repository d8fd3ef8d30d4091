// The Rich header that Microsoft's linker writes between the DOS stub and the NT headers:
// which tools built the image, in how many objects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 项目, 值, 产品, 版本, 次数.
extern const std::array<ColumnSpec, 5> kRichHeaderColumns;

// "Rich" at a double word between 0x80 and e_lfanew, the key after it, and the entries
// back to "DanS" XOR the key. Rows: Rich (its offset, or 无 without one), then 密钥, 密钥校验
// (一致 or 不一致 and the computed sum: the offset of DanS, rol32(byte, i) of every byte
// before it but e_lfanew's four, rol32(compid, count % 32) of every entry), Rich hash
// (MD5 of the bytes from 0x80 to Rich XOR the key, as the common reader and the lookup
// services give it), Rich hash (自 DanS) when DanS lies elsewhere, and one 条目 row per
// entry: compid, product (its name where known, else its number), build and count. A
// header without DanS, with a key that does not decode or with entries that run into
// e_lfanew gives its entries as far as they go and a row 说明 that says so.
ListingResult ListRichHeader(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kRichHeaderTable =
    RowsTable("rich header", kRichHeaderColumns, ListRichHeader);

// Where the Rich header's marks lie: "Rich" at the first double word from 0x80 on below
// e_lfanew and the file's end, the key after it, and DanS before it (0 without one).
struct RichHeaderMarks {
  uint64_t rich = 0;
  uint32_t key = 0;
  uint64_t dans = 0;
  // The header's first byte: DanS, or without it the double word the entries start from.
  uint64_t Start() const;
};
std::optional<RichHeaderMarks> FindRichHeader(ImageContext& image);

}  // namespace orv
