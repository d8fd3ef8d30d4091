#include "listings/resources/icon_group_listing.h"

#include <string>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_tree.h"

namespace orv {

const std::array<ColumnSpec, 9> kIconGroupColumns = {{
    {u"类型", 100, 12},
    {u"组", 90, 10},
    {u"宽度", 50, 5},
    {u"高度", 50, 5},
    {u"颜色数", 55, 6},
    {u"位面", 45, 4},
    {u"位数", 45, 4},
    {u"字节数", 75, 8},
    {u"ID", 55, 5},
}};

namespace {

constexpr size_t kGroupHeader = 6;
constexpr size_t kGroupEntry = 14;
// A group counts at most 65,535 entries.
constexpr size_t kMaxGroupSize = kGroupHeader + kGroupEntry * 0xFFFF;

class GroupRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr) return true;
    const bool cursor = entry.keys[0]->Is(kResourceGroupCursor);
    if (!cursor && !entry.keys[0]->Is(kResourceGroupIcon)) return true;
    const std::u16string type = ResourceKeyText(*entry.keys[0], 0);
    const std::u16string group = ResourcePathText(entry);
    ReadData(entry, kMaxGroupSize);
    for (const GroupMember& m : ReadGroupMembers(bytes_, cursor, rows_.notices)) {
      const std::u16string width = Decimal(m.width), height = Decimal(m.height),
                           colors = Decimal(m.colors), planes = Decimal(m.planes),
                           bits = Decimal(m.bit_count), id = Decimal(uint32_t{m.id});
      const HexText bytes = Hex8Text(m.bytes);
      if (!Emit(
              std::array<CellView, 9>{type, group, width, height, colors, planes, bits, bytes, id}))
        return false;
    }
    return true;
  }
};

}  // namespace

std::vector<GroupMember> ReadGroupMembers(const std::vector<uint8_t>& data, bool cursor,
                                          uint32_t& notices) {
  std::vector<GroupMember> members;
  if (data.size() < kGroupHeader) return members;
  size_t count = LoadU16(&data[4]);
  if (kGroupHeader + kGroupEntry * count > data.size()) {
    notices |= kNoticeGroupCut;
    count = (data.size() - kGroupHeader) / kGroupEntry;
  }
  members.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &data[kGroupHeader + kGroupEntry * i];
    GroupMember m;
    std::copy(e, e + 12, m.raw.begin());
    if (cursor) {
      m.width = LoadU16(e);
      m.height = LoadU16(e + 2);
    } else {
      // 0 stands for 256.
      m.width = e[0] == 0 ? 256 : e[0];
      m.height = e[1] == 0 ? 256 : e[1];
      m.colors = e[2];
    }
    m.planes = LoadU16(e + 4);
    m.bit_count = LoadU16(e + 6);
    m.bytes = LoadU32(e + 8);
    m.id = static_cast<uint16_t>(LoadU16(e + 12));
    members.push_back(m);
  }
  return members;
}

ListingResult ListIconGroups(ImageContext& image, RowSink& sink) {
  return ListResourceRows<GroupRows>(image, sink);
}

}  // namespace orv
