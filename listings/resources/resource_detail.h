// What the resource viewer shows of one entry, from the typed reader of its kind: its
// fields (the resource table's cells), its rows in the columns of its kind, its text
// (a manifest's, or its first bytes in hexadecimal) and the image it draws (an icon's or
// a cursor's, or a group's largest). Portable, so that the tests read it natively.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_context.h"
#include "listings/resources/resource_tree.h"
#include "listings/row_sink.h"

namespace orv {

enum class ResourceKind {
  kOther,
  kVersion,
  kStringBlock,
  kIconGroup,
  kCursorGroup,
  kManifest,
  kIcon,
  kCursor,
};

// The kind of an entry of type `type` (null: an entry without a type level).
ResourceKind KindOfResource(const ResourceKey* type);

// An entry as a window keeps it: each key's field (a number, or the high bit and the
// offset of its name in the tree), without the names' texts, which are read when shown.
struct ResourceLeaf {
  std::array<uint32_t, 3> fields{};
  // Where its type's and its name's directory entries lie: the leaves of one come
  // together.
  std::array<uint32_t, 2> entry_offsets{};
  uint8_t levels = 0;  // the keys the entry has: 1 to 3
  uint32_t data_rva = 0;
  uint32_t size = 0;
  uint32_t code_page = 0;
  static ResourceLeaf Of(const ResourceEntry& entry);
};

// A ResourceEntry of a leaf, its names read through `names`.
class LeafEntry {
 public:
  LeafEntry(const ResourceLeaf& leaf, ResourceNames& names);
  LeafEntry(const LeafEntry&) = delete;
  LeafEntry& operator=(const LeafEntry&) = delete;
  const ResourceEntry& Entry() const { return entry_; }

 private:
  std::array<ResourceKey, 3> keys_;
  ResourceEntry entry_;
};

// A leaf's key at `level` as the resource table shows it (a type by its standard name, a
// language with its locale name, "0409 en-US"), a name read through `names` up to
// `max_characters`: the tree's labels, asked for as it draws them.
std::u16string LeafKeyText(const ResourceLeaf& leaf, int level, ResourceNames& names,
                           size_t max_characters = SIZE_MAX);

// The fields list: 字段 / 值.
extern const std::array<ColumnSpec, 2> kResourceFieldColumns;
// The resource table's eight cells of the entry, one row each under the table's headings.
ListingResult ListResourceFields(ImageContext& image, const ResourceEntry& entry, RowSink& sink);

// The columns of a kind's rows: its listing's, without those that name the entry.
struct DetailColumns {
  const ColumnSpec* specs;
  size_t count;
};
DetailColumns ResourceDetailColumns(ResourceKind kind);

// The first bytes of an entry without a text of its own.
inline constexpr size_t kShownBytes = 256;
// The most of an image that is read to draw it.
inline constexpr size_t kMaxDrawnImage = 16 * 1024 * 1024;

struct ResourceDetail {
  ResourceKind kind = ResourceKind::kOther;
  std::u16string text;  // lines end in CR LF, as an edit control shows them
  // An ICON's or CURSOR's resource bytes (a cursor's with its hotspot), the entry's own
  // or its group's largest image (the deepest of those as large); empty when there is
  // none to draw.
  std::vector<uint8_t> image;
  uint32_t image_width = 0;  // the image's size, as its header says
  uint32_t image_height = 0;
  // Notices and failed translations of what was read.
  ListingResult result;
};

// Reads the entry's data through its kind's reader and hands its rows, in the columns
// of ResourceDetailColumns, to `rows`.
ResourceDetail ReadResourceDetail(ImageContext& image, const ResourceEntry& entry, RowSink& rows);

// Bytes as lines of 16, "DE AD BE EF".
std::u16string HexLines(const uint8_t* bytes, size_t size);

// The size at which to draw an image of `width` x `height` in a box: scaled down to fit,
// its proportions kept, at least a pixel each way; an image that fits keeps its size.
struct DrawSize {
  int width = 0;
  int height = 0;
};
DrawSize FitInBox(uint32_t width, uint32_t height, int box_width, int box_height);
// "256 × 256".
std::u16string ImageSizeText(uint32_t width, uint32_t height);

}  // namespace orv
