#include "listings/resources/icon_group_listing.h"

#include <string>

#include "image/text.h"
#include "listings/resources/resource_rows.h"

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

GroupMemberCells::GroupMemberCells(const GroupMember& m)
    : cells{Decimal(m.width),     Decimal(m.height), Decimal(m.colors),      Decimal(m.planes),
            Decimal(m.bit_count), Hex8(m.bytes),     Decimal(uint32_t{m.id})} {}

namespace {

struct Group {
  std::vector<GroupMember> members;
  uint32_t notices = 0;
};

class GroupRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr) return true;
    const bool cursor = entry.keys[0]->Is(kResourceGroupCursor);
    if (!cursor && !entry.keys[0]->Is(kResourceGroupIcon)) return true;
    const Group* group = Read(cursor ? cursors_ : icons_, entry, kMaxGroupSize,
                              [cursor](const std::vector<uint8_t>& bytes) {
                                Group read;
                                read.members = ReadGroupMembers(bytes, cursor, read.notices);
                                return read;
                              });
    if (group == nullptr) return false;
    if (group->members.empty()) return true;
    const std::u16string type = ResourceKeyText(entry, 0);
    const std::u16string path = ResourcePathText(entry);
    for (const GroupMember& member : group->members) {
      const GroupMemberCells m(member);
      if (!Emit(std::array<CellView, 9>{type, path, m.cells[0], m.cells[1], m.cells[2], m.cells[3],
                                        m.cells[4], m.cells[5], m.cells[6]}))
        return false;
    }
    return true;
  }

 private:
  // A range read as an icon group and as a cursor group gives other members.
  RangeCache<Group> icons_;
  RangeCache<Group> cursors_;
};

}  // namespace

ListingResult ListIconGroups(ImageContext& image, RowSink& sink) {
  return ListResourceRows<GroupRows>(image, sink);
}

}  // namespace orv
