/*
 * Turns one resource entry into what a viewer shows: rows go to a RowSink as they are made, while
 * text, image and image size come back in a ResourceDetail. ReadResourceDetail chooses the kind
 * from the type key, reads a bounded part of the data and passes it to that kind's reader; a group
 * also needs a walk of the tree to find the image to draw. Rows, notices and failed translations
 * are gathered in one ListingResult per call. ResourceLeaf and LeafEntry turn an entry into a
 * compact record and back, so a window can keep entries without their names' texts.
 */
#include "listings/resources/resource_detail.h"

#include <algorithm>

#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/icon_group.h"
#include "listings/resources/icon_group_listing.h"
#include "listings/resources/manifest.h"
#include "listings/resources/manifest_listing.h"
#include "listings/resources/resource_data.h"
#include "listings/resources/resource_listing.h"
#include "listings/resources/resource_rows.h"
#include "listings/resources/string_block.h"
#include "listings/resources/string_table_listing.h"
#include "listings/resources/version_info.h"
#include "listings/resources/version_listing.h"

namespace orv {

const std::array<ColumnSpec, 2> kResourceFieldColumns = {{{u"字段", 70}, {u"值", 160}}};

namespace {

constexpr uint32_t kHighBit = 0x80000000u;

// Pixel widths for the viewer's list of rows, which is narrower than a table window.
struct Columns {
  // Column 0 is skipped here, and columns 0 and 1 for groups, because they name the entry, which
  // the viewer has already chosen. The headings are shared with the tables; only the widths are
  // set here.
  std::array<ColumnSpec, 3> version{{{kVersionColumns[1].header, 140},
                                     {kVersionColumns[2].header, 115},
                                     {kVersionColumns[3].header, 190}}};
  std::array<ColumnSpec, 2> strings{
      {{kStringTableColumns[1].header, 60}, {kStringTableColumns[2].header, 420}}};
  std::array<ColumnSpec, 7> group{{{kIconGroupColumns[2].header, 50},
                                   {kIconGroupColumns[3].header, 50},
                                   {kIconGroupColumns[4].header, 55},
                                   {kIconGroupColumns[5].header, 45},
                                   {kIconGroupColumns[6].header, 45},
                                   {kIconGroupColumns[7].header, 75},
                                   {kIconGroupColumns[8].header, 55}}};
  std::array<ColumnSpec, 2> manifest{
      {{kManifestColumns[1].header, 160}, {kManifestColumns[2].header, 320}}};
  // What an image's header says, and nothing for the kinds without a reader.
  std::array<ColumnSpec, 2> items{{{u"项目", 80}, {u"值", 200}}};
};

// Built at the first call and not at start-up, when the column arrays of other source files might
// not be initialised yet. It then lasts until the program ends, so pointers into it stay good for
// callers.
const Columns& ColumnsOfKinds() {
  static const Columns columns;
  return columns;
}

// Keeps a pointer into `columns` and copies nothing, so the array must outlive the result.
template <size_t N>
DetailColumns Of(const std::array<ColumnSpec, N>& columns) {
  return {columns.data(), N};
}

// The part of the entry's first `limit` bytes that the file holds.
std::vector<uint8_t> ReadHeld(ImageContext& image, const ResourceEntry& entry, size_t limit,
                              ListingResult& result) {
  const Translated<uint32_t> offset = image.Map().RvaToOffset(entry.data_rva);
  if (!offset.found) {
    // No section's raw data holds it: the file has none of its bytes.
    ++result.failed_translations;
    // Callers go on with the empty vector: the kind's reader gets no bytes, and the hexadecimal
    // text comes out empty.
    return {};
  }
  // HeldResourceBytes sets the buffer's size from the limit and the file's size, so a huge size in
  // the entry cannot alone cause a huge allocation.
  std::vector<uint8_t> bytes(
      HeldResourceBytes(entry, offset.value, limit, image.File().Size(), result.notices));
  ReadZeroFilled(image.File(), offset.value, bytes.data(), bytes.size());
  return bytes;
}

// How much of an entry is read, by kind. The switch has no default, so a compiler that checks enum
// switches can point out a new kind left out here.
size_t LimitOf(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kVersion:
      return kMaxVersionSize;
    case ResourceKind::kStringBlock:
      return kMaxStringBlockSize;
    case ResourceKind::kIconGroup:
    case ResourceKind::kCursorGroup:
      return kMaxGroupSize;
    case ResourceKind::kManifest:
      return kMaxManifestSize;
    case ResourceKind::kIcon:
    case ResourceKind::kCursor:
      return kMaxDrawnImage;
    case ResourceKind::kOther:
      break;
  }
  return kShownBytes;
}

// Hands rows to the sink and counts them, until it refuses one.
class Rows {
 public:
  Rows(RowSink& sink, ListingResult& result) : sink_(sink), result_(result) {}
  template <size_t N>
  bool Row(const std::array<CellView, N>& cells) {
    // A refusal is remembered: later calls return false without reaching the sink, even from a
    // loop that did not itself see the refusal. Only rows that the sink took are counted.
    if (result_.stopped) return false;
    if (!sink_.Row(cells)) {
      result_.stopped = true;
      return false;
    }
    ++result_.rows;
    return true;
  }

 private:
  RowSink& sink_;
  ListingResult& result_;
};

// An image's size and its rows: width, height, bit count, format.
void ShowImage(ResourceDetail& detail, bool cursor, Rows& rows, bool with_rows) {
  // A cursor's resource starts with 4 bytes of hotspot, and the header comes after them.
  const size_t skip = cursor ? 4 : 0;
  // The size is compared before the subtraction because size_t would wrap: a 3-byte cursor would
  // give 3 - 4, a huge length. Such an image gets an empty header instead.
  const IconImageHeader header =
      detail.image.size() > skip
          ? ReadIconImageHeader(detail.image.data() + skip, detail.image.size() - skip)
          : IconImageHeader{};
  // Width and height stay 0 here, which ReadResourceDetail takes as the sign to use the group's
  // own figures.
  if (!header.known) return;
  detail.image_width = header.width;
  detail.image_height = header.height;
  if (!with_rows) return;
  const std::u16string width = Decimal(header.width), height = Decimal(header.height),
                       bits = Decimal(header.bit_count);
  rows.Row(std::array<CellView, 2>{kIconGroupColumns[2].header, width}) &&
      rows.Row(std::array<CellView, 2>{kIconGroupColumns[3].header, height}) &&
      rows.Row(std::array<CellView, 2>{kIconGroupColumns[6].header, bits}) &&
      rows.Row(std::array<CellView, 2>{u"格式", header.png ? u"PNG" : u"BMP"});
}

// The group's largest image (then its deepest), found as the save finds it: the one that
// shows most of the icon when it is scaled into the box.
const GroupMember& LargestMember(const std::vector<GroupMember>& members) {
  // `members` must not be empty; the caller checks this first. The result refers into the vector,
  // so it lasts only as long as that does.
  const GroupMember* largest = &members[0];
  for (const GroupMember& m : members) {
    const uint64_t area = uint64_t{m.width} * m.height;
    const uint64_t best = uint64_t{largest->width} * largest->height;
    // On a full tie the earlier member stays. Of 32 x 32 at 8 bits and 32 x 32 at 32 bits, both
    // areas are 1024, so the deeper one wins; a 48 x 48 at 4 bits would beat both with 2304.
    if (area > best || (area == best && m.bit_count > largest->bit_count)) largest = &m;
  }
  return *largest;
}

void GroupImageOf(ImageContext& image, const ResourceEntry& entry, const GroupMember& shown,
                  bool cursor, ResourceDetail& detail) {
  const uint32_t language = entry.keys[2] != nullptr ? entry.keys[2]->id : 0;
  ListingResult walk;
  // FindGroupImages returns one result for each member asked for, found or not, so element 0
  // exists.
  const GroupImage found = FindGroupImages(image, cursor, language, {shown}, walk)[0];
  // Only notices and failed translations are carried over. The row count and the stopped flag of
  // detail.result belong to the viewer's sink, not to this walk.
  detail.result.notices |= walk.notices;
  detail.result.failed_translations += walk.failed_translations;
  if (!found.found) return;
  // Just the place and the size are filled in, for ReadHeld; this entry has no keys or names set
  // for other uses.
  ResourceEntry member;
  member.data_rva = found.data_rva;
  member.size = found.size;
  detail.image = ReadHeld(image, member, kMaxDrawnImage, detail.result);
}

}  // namespace

ResourceKind KindOfResource(const ResourceKey* type) {
  // A named type is ruled out first: its id holds the high bit and a name offset, not a type
  // number.
  if (type == nullptr || type->named) return ResourceKind::kOther;
  switch (type->id) {
    case kResourceVersion:
      return ResourceKind::kVersion;
    case kResourceString:
      return ResourceKind::kStringBlock;
    case kResourceGroupIcon:
      return ResourceKind::kIconGroup;
    case kResourceGroupCursor:
      return ResourceKind::kCursorGroup;
    case kResourceManifest:
      return ResourceKind::kManifest;
    case kResourceIcon:
      return ResourceKind::kIcon;
    case kResourceCursor:
      return ResourceKind::kCursor;
    default:
      return ResourceKind::kOther;
  }
}

ResourceLeaf ResourceLeaf::Of(const ResourceEntry& entry) {
  ResourceLeaf leaf;
  // Stops at the first missing key, so `levels` counts the keys present. An entry with only a type
  // and a name gets levels 2, and fields[2] stays 0.
  for (size_t k = 0; k < 3 && entry.keys[k] != nullptr; ++k) {
    leaf.fields[k] = entry.keys[k]->id;
    // Only the type and the name have an offset slot, hence the bound of 2.
    if (k < 2) leaf.entry_offsets[k] = entry.entry_offsets[k];
    leaf.levels = static_cast<uint8_t>(k + 1);
  }
  leaf.data_rva = entry.data_rva;
  leaf.size = entry.size;
  leaf.code_page = entry.code_page;
  return leaf;
}

LeafEntry::LeafEntry(const ResourceLeaf& leaf, ResourceNames& names) {
  for (size_t k = 0; k < leaf.levels && k < 3; ++k) {
    // The high bit tells a name from a number: 0x80000120 is a name, and its id keeps the bit,
    // while 3 is plain number 3.
    keys_[k].named = (leaf.fields[k] & kHighBit) != 0;
    keys_[k].id = leaf.fields[k];
    // The entry points into this object's own keys_, which is why LeafEntry cannot be copied: a
    // copy would point at the keys of the first object. `names` is also held by pointer and must
    // outlive this.
    entry_.keys[k] = &keys_[k];
  }
  entry_.data_rva = leaf.data_rva;
  entry_.size = leaf.size;
  entry_.code_page = leaf.code_page;
  entry_.names = &names;
}

std::u16string LeafKeyText(const ResourceLeaf& leaf, int level, ResourceNames& names,
                           size_t max_characters) {
  // A level that the leaf lacks gives empty text, so a caller may ask for all three without
  // checking.
  if (level < 0 || level >= leaf.levels) return {};
  ResourceKey key;
  key.id = leaf.fields[static_cast<size_t>(level)];
  key.named = (key.id & kHighBit) != 0;
  // Names come before the language case because a language can be named too. `max_characters`
  // limits only names; texts made from numbers are returned whole.
  if (key.named) return names.Text(key, max_characters);
  if (level == 2) return ResourceLanguageText(key.id);
  return ResourceKeyText(key, level);
}

ListingResult ListResourceFields(ImageContext& image, const ResourceEntry& entry, RowSink& sink) {
  ListingResult result;
  const ResourceEntryCells row(image, entry);
  // The entry's problems are recorded before any row goes out, so they are reported even if the
  // sink refuses the first row.
  if (!row.translated) ++result.failed_translations;
  if (row.past_end) result.notices |= kNoticeResourceDataPastEnd;
  Rows rows(sink, result);
  const std::array<CellView, 8> cells = row.Cells();
  // Cell i is paired with heading i, so the order of ResourceEntryCells must follow that of
  // kResourceColumns.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!rows.Row(std::array<CellView, 2>{kResourceColumns[i].header, cells[i]})) break;
  }
  return result;
}

// The number of columns must match the cells that ReadResourceDetail puts in a row of the same
// kind: 3 for a version, 7 for a group, 2 for the rest. Change both together.
DetailColumns ResourceDetailColumns(ResourceKind kind) {
  const Columns& columns = ColumnsOfKinds();
  switch (kind) {
    case ResourceKind::kVersion:
      return Of(columns.version);
    case ResourceKind::kStringBlock:
      return Of(columns.strings);
    case ResourceKind::kIconGroup:
    case ResourceKind::kCursorGroup:
      return Of(columns.group);
    case ResourceKind::kManifest:
      return Of(columns.manifest);
    case ResourceKind::kIcon:
    case ResourceKind::kCursor:
    case ResourceKind::kOther:
      break;
  }
  return Of(columns.items);
}

ResourceDetail ReadResourceDetail(ImageContext& image, const ResourceEntry& entry, RowSink& sink) {
  ResourceDetail detail;
  detail.kind = KindOfResource(entry.keys[0]);
  const std::vector<uint8_t> bytes = ReadHeld(image, entry, LimitOf(detail.kind), detail.result);
  Rows rows(sink, detail.result);
  switch (detail.kind) {
    case ResourceKind::kVersion: {
      const VersionInfo info = ReadVersionInfo(bytes);
      detail.result.notices |= info.notices;
      VersionRows(info,
                  [&](const std::u16string& block, CellView key, const std::u16string& value) {
                    return rows.Row(std::array<CellView, 3>{block, key, value});
                  });
      break;
    }
    case ResourceKind::kStringBlock: {
      // A block named by a string has no ids, as in the string table.
      if (entry.keys[1] == nullptr || entry.keys[1]->named) break;
      const StringBlock block = ReadStringBlock(bytes);
      detail.result.notices |= block.notices;
      for (uint32_t index = 0; index < kStringsPerBlock; ++index) {
        // Empty slots are skipped but still use up an index, so the ids of later strings stay
        // right.
        if (block.String(index).empty()) continue;
        const std::u16string id = Decimal(StringId(entry.keys[1]->id, index));
        if (!rows.Row(std::array<CellView, 2>{id, block.String(index)})) break;
      }
      break;
    }
    case ResourceKind::kIconGroup:
    case ResourceKind::kCursorGroup: {
      const bool cursor = detail.kind == ResourceKind::kCursorGroup;
      const std::vector<GroupMember> members =
          ReadGroupMembers(bytes, cursor, detail.result.notices);
      for (const GroupMember& member : members) {
        const GroupMemberCells m(member);
        // A refused row ends this loop only. The image is still looked for, since it goes into
        // `detail` and not to the sink.
        if (!rows.Row(std::array<CellView, 7>{m.cells[0], m.cells[1], m.cells[2], m.cells[3],
                                              m.cells[4], m.cells[5], m.cells[6]}))
          break;
      }
      if (members.empty()) break;
      const GroupMember& shown = LargestMember(members);
      GroupImageOf(image, entry, shown, cursor, detail);
      // No rows are asked for: ShowImage makes two-cell rows, and a group's rows have seven cells.
      ShowImage(detail, cursor, rows, false);
      // The image was found but its header gave no size, so the size in the group's directory is
      // used. With no image bytes, the size stays 0.
      if (detail.image_width == 0 && !detail.image.empty()) {
        detail.image_width = shown.width;
        detail.image_height = shown.height;
      }
      break;
    }
    case ResourceKind::kManifest: {
      const Manifest manifest = ReadManifest(bytes, entry.size);
      detail.result.notices |= manifest.notices;
      for (const auto& row : ManifestFieldRows(manifest)) {
        if (!rows.Row(row)) break;
      }
      // The lines go into the text and not to the sink, so they are gathered even after a refused
      // row; returning true asks for the next line.
      ManifestLines(manifest.text, [&](uint32_t, std::u16string_view line) {
        detail.text.append(line);
        detail.text += u"\r\n";
        return true;
      });
      // Returns here because the code after the switch would replace the manifest's text with
      // hexadecimal.
      return detail;
    }
    case ResourceKind::kIcon:
    case ResourceKind::kCursor:
      // Copied and not moved, because the hexadecimal text below still reads `bytes`.
      detail.image = bytes;
      ShowImage(detail, detail.kind == ResourceKind::kCursor, rows, true);
      break;
    case ResourceKind::kOther:
      break;
  }
  // Most kinds read far more than is dumped, so the length is cut to kShownBytes here.
  detail.text = HexLines(bytes.data(), std::min(bytes.size(), kShownBytes));
  return detail;
}

std::u16string HexLines(const uint8_t* bytes, size_t size) {
  std::u16string text;
  text.reserve(size * 3 + size / 8);
  for (size_t i = 0; i < size; ++i) {
    // The break goes before bytes 16, 32 and so on, so there is none after the last line: 20 bytes
    // give one break, and 16 give none.
    if (i % 16 == 0 && i > 0) text += u"\r\n";
    text += kUpperHexDigits[bytes[i] >> 4];
    text += kUpperHexDigits[bytes[i] & 15];
    if (i % 16 != 15) text += u' ';
  }
  return text;
}

DrawSize FitInBox(uint32_t width, uint32_t height, int box_width, int box_height) {
  // A side of 0 would divide by zero below, so it gives a size of 0 x 0, as does a box with no
  // room.
  if (width == 0 || height == 0 || box_width <= 0 || box_height <= 0) return {};
  // 64 bits hold the products below without overflow, since each multiplies a 32-bit side by a
  // positive int.
  const uint64_t w = width, h = height, bw = static_cast<uint64_t>(box_width),
                 bh = static_cast<uint64_t>(box_height);
  // Tested before any scaling, so a small image is never enlarged.
  if (w <= bw && h <= bh) return {static_cast<int>(w), static_cast<int>(h)};
  // The smaller of the two scales: w * bh against h * bw says which edge meets the box.
  if (w * bh >= h * bw) return {box_width, static_cast<int>(std::max<uint64_t>(1, h * bw / w))};
  // Here the height meets the box: 100 x 400 in 50 x 100 compares 10000 with 20000 and gives a
  // width of 100 * 100 / 400 = 25.
  return {static_cast<int>(std::max<uint64_t>(1, w * bh / h)), box_height};
}

std::u16string ImageSizeText(uint32_t width, uint32_t height) {
  return Decimal(width) + u" × " + Decimal(height);
}

}  // namespace orv
