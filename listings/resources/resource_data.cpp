#include "listings/resources/resource_data.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/icon_group.h"
#include "listings/resources/resource_tree.h"

namespace orv {

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kMaxGroupSize = 6 + 14 * size_t{0xFFFF};

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A key chosen by its text: its name, its number, or (a type) its standard name; the
// numbers and standard names in either case.
bool KeyMatches(const ResourceKey& key, std::u16string_view text, int level) {
  if (key.named) return key.name == text;
  if (SameText(Decimal(key.id), text)) return true;
  if (level == 0) {
    const char16_t* name = ResourceTypeName(key.id);
    return name != nullptr && SameText(name, text);
  }
  return level == 2 && SameText(Hex4(key.id), text);
}

struct Found {
  bool found = false;
  bool cursor_group = false;
  bool icon_group = false;
  uint32_t data_rva = 0;
  uint32_t size = 0;
  uint32_t language = 0;
};

// The first entry that `matches` accepts.
template <typename Matches>
class Finder final : public ResourceVisitor {
 public:
  explicit Finder(Matches matches) : matches_(matches) {}
  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[2] == nullptr || !matches_(entry)) return true;
    found_ = {true,
              entry.keys[0]->Is(kResourceGroupCursor),
              entry.keys[0]->Is(kResourceGroupIcon),
              entry.data_rva,
              entry.size,
              entry.keys[2]->id};
    return false;
  }
  const Found& Result() const { return found_; }

 private:
  Matches matches_;
  Found found_;
};

// The images of a group, found in one walk: for each id wanted, the ICON (or CURSOR)
// entry of that id in the group's language, else the first in any language.
class MemberFinder final : public ResourceVisitor {
 public:
  MemberFinder(uint32_t type, uint32_t language) : type_(type), language_(language) {}
  void Want(uint16_t id) { wanted_[id] = true; }
  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[2] == nullptr || !entry.keys[0]->Is(type_) || entry.keys[1]->named ||
        entry.keys[1]->id > 0xFFFF || !wanted_[entry.keys[1]->id])
      return true;
    const size_t id = entry.keys[1]->id;
    const bool preferred = !entry.keys[2]->named && entry.keys[2]->id == language_;
    if (by_id_[id].found && (!preferred || preferred_[id])) return true;
    by_id_[id] = {true, false, false, entry.data_rva, entry.size, entry.keys[2]->id};
    preferred_[id] = preferred;
    return true;
  }
  const Found& Of(uint16_t id) const { return by_id_[id]; }

 private:
  uint32_t type_;
  uint32_t language_;
  // One slot for each possible id: a size fixed by the format, not by the file.
  std::vector<bool> wanted_ = std::vector<bool>(0x10000);
  std::vector<bool> preferred_ = std::vector<bool>(0x10000);
  std::vector<Found> by_id_ = std::vector<Found>(0x10000);
};

void Join(const ListingResult& walk, SaveOutcome& outcome) {
  outcome.notices |= walk.notices;
  outcome.failed_translations += walk.failed_translations;
}

class Saver {
 public:
  Saver(ImageContext& image, ByteSink& sink, SaveOutcome& outcome)
      : image_(image), sink_(sink), outcome_(outcome) {}

  // `size` bytes of the data at `rva`, from byte `skip` on, in blocks.
  bool Data(uint32_t rva, uint32_t size, uint32_t skip = 0) {
    const Translated<uint32_t> offset = image_.Map().RvaToOffset(rva);
    if (!offset.found) ++outcome_.failed_translations;
    if (uint64_t{offset.value} + size > image_.File().Size())
      outcome_.notices |= kNoticeResourceDataPastEnd;
    block_.resize(kBlock);
    for (uint64_t at = skip; at < size;) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(kBlock, size - at));
      ReadZeroFilled(image_.File(), offset.value + at, block_.data(), part);
      if (!sink_.Write(block_.data(), part)) return false;
      at += part;
    }
    return true;
  }

  bool Group(const Found& group) {
    std::vector<uint8_t> bytes(std::min<size_t>(group.size, kMaxGroupSize));
    const Translated<uint32_t> offset = image_.Map().RvaToOffset(group.data_rva);
    if (!offset.found) ++outcome_.failed_translations;
    ReadZeroFilled(image_.File(), offset.value, bytes.data(), bytes.size());
    const bool cursor = group.cursor_group;
    const uint32_t member_type = cursor ? kResourceCursor : kResourceIcon;
    struct Image {
      GroupMember member;
      Found found;
      std::array<uint8_t, 4> hotspot{};
    };
    const std::vector<GroupMember> members = ReadGroupMembers(bytes, cursor, outcome_.notices);
    MemberFinder finder(member_type, group.language);
    for (const GroupMember& member : members) finder.Want(member.id);
    Join(WalkResources(image_, finder), outcome_);
    std::vector<Image> images;
    for (const GroupMember& member : members) {
      const Found& found = finder.Of(member.id);
      if (!found.found) {
        outcome_.notices |= kNoticeGroupMemberMissing;
        continue;
      }
      Image image{member, found, {}};
      if (cursor) {
        const Translated<uint32_t> at = image_.Map().RvaToOffset(found.data_rva);
        ReadZeroFilled(image_.File(), at.value, image.hotspot.data(), 4);
      }
      images.push_back(image);
    }
    std::vector<uint8_t> head(6 + 16 * images.size(), 0);
    head[2] = cursor ? 2 : 1;
    head[4] = static_cast<uint8_t>(images.size());
    head[5] = static_cast<uint8_t>(images.size() >> 8);
    uint32_t place = static_cast<uint32_t>(head.size());
    for (size_t i = 0; i < images.size(); ++i) {
      uint8_t* e = &head[6 + 16 * i];
      const Image& im = images[i];
      const uint32_t size = ImageSize(im.found, cursor);
      if (cursor) {
        // Width and half the group's height (the mask's is the other half), no colour
        // count, then the hotspot that the image starts with.
        e[0] = static_cast<uint8_t>(im.member.width);
        e[1] = static_cast<uint8_t>(im.member.height / 2);
        std::copy(im.hotspot.begin(), im.hotspot.end(), e + 4);
      } else {
        std::copy(im.member.raw.begin(), im.member.raw.begin() + 8, e);
      }
      PutU32(e + 8, size);
      PutU32(e + 12, place);
      place += size;
    }
    if (!sink_.Write(head.data(), head.size())) return false;
    for (const Image& im : images) {
      if (!Data(im.found.data_rva, im.found.size, cursor ? 4 : 0)) return false;
    }
    return true;
  }

 private:
  static uint32_t ImageSize(const Found& found, bool cursor) {
    if (!cursor) return found.size;
    return found.size >= 4 ? found.size - 4 : 0;
  }
  static void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }

  ImageContext& image_;
  ByteSink& sink_;
  SaveOutcome& outcome_;
  std::vector<uint8_t> block_;
};

}  // namespace

std::optional<ResourceChoice> ParseResourceChoice(std::string_view text) {
  // The type and the language never hold a "/"; a name may.
  const size_t first = text.find('/');
  const size_t last = text.rfind('/');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  ResourceChoice choice{FromUtf8(text.substr(0, first)),
                        FromUtf8(text.substr(first + 1, last - first - 1)),
                        FromUtf8(text.substr(last + 1))};
  if (choice.type.empty() || choice.name.empty() || choice.language.empty()) return std::nullopt;
  return choice;
}

SaveOutcome SaveResource(ImageContext& image, const ResourceChoice& choice, ByteSink& sink) {
  SaveOutcome outcome;
  auto chosen = [&](const ResourceEntry& e) {
    return KeyMatches(*e.keys[0], choice.type, 0) && KeyMatches(*e.keys[1], choice.name, 1) &&
           KeyMatches(*e.keys[2], choice.language, 2);
  };
  Finder<decltype(chosen)> finder(chosen);
  Join(WalkResources(image, finder), outcome);
  const Found& found = finder.Result();
  if (!found.found) return outcome;
  Saver saver(image, sink, outcome);
  const bool written = found.icon_group || found.cursor_group
                           ? saver.Group(found)
                           : saver.Data(found.data_rva, found.size);
  outcome.result = written ? SaveOutcome::kSaved : SaveOutcome::kWriteFailed;
  return outcome;
}

}  // namespace orv
