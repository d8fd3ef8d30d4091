#include "listings/resources/resource_data.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"

namespace orv {

namespace {

constexpr size_t kBlock = 64 * 1024;
// An .ico's offsets and sizes are 32 bits.
constexpr uint64_t kMaxIcoSize = uint64_t{1} << 32;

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
bool KeyMatches(const ResourceEntry& entry, int level, std::u16string_view text) {
  const ResourceKey& key = *entry.keys[static_cast<size_t>(level)];
  // A name is read no further than the choice could match it.
  if (key.named) return entry.names->Text(key, text.size() + 1) == text;
  if (SameText(Decimal(key.id), text)) return true;
  if (level == 0) {
    const char16_t* name = ResourceTypeName(key.id);
    return name != nullptr && SameText(name, text);
  }
  return level == 2 && SameText(Hex4(key.id), text);
}

// What a save needs of the entry chosen: its kind, its data and its language.
struct Chosen {
  bool found = false;
  bool cursor_group = false;
  bool icon_group = false;
  uint32_t data_rva = 0;
  uint32_t size = 0;
  uint32_t language = 0;
};

Chosen ChosenOf(const ResourceEntry& entry) {
  const ResourceKey* type = entry.keys[0];
  return {true,
          type != nullptr && type->Is(kResourceGroupCursor),
          type != nullptr && type->Is(kResourceGroupIcon),
          entry.data_rva,
          entry.size,
          entry.keys[2] != nullptr ? entry.keys[2]->id : 0};
}

// The first entry that the choice names.
class Finder final : public ResourceVisitor {
 public:
  explicit Finder(const ResourceChoice& choice) : choice_(choice) {}
  bool ReadsNames() const override { return false; }
  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[2] == nullptr || !KeyMatches(entry, 0, choice_.type) ||
        !KeyMatches(entry, 1, choice_.name) || !KeyMatches(entry, 2, choice_.language))
      return true;
    found_ = ChosenOf(entry);
    return false;
  }
  const Chosen& Result() const { return found_; }

 private:
  const ResourceChoice& choice_;
  Chosen found_;
};

// The images of a group, found in one walk: for each id wanted, the ICON (or CURSOR)
// entry of that id in the group's language, else the first in any language.
class MemberFinder final : public ResourceVisitor {
 public:
  MemberFinder(uint32_t type, uint32_t language) : type_(type), language_(language) {}
  bool ReadsNames() const override { return false; }
  void Want(uint16_t id) { wanted_[id] = true; }
  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[2] == nullptr || !entry.keys[0]->Is(type_) || entry.keys[1]->named ||
        entry.keys[1]->id > 0xFFFF || !wanted_[entry.keys[1]->id])
      return true;
    const size_t id = entry.keys[1]->id;
    const bool preferred = !entry.keys[2]->named && entry.keys[2]->id == language_;
    if (by_id_[id].found && (!preferred || preferred_[id])) return true;
    by_id_[id] = {true, entry.data_rva, entry.size, entry.keys[2]->id};
    preferred_[id] = preferred;
    return true;
  }
  const GroupImage& Of(uint16_t id) const { return by_id_[id]; }

 private:
  uint32_t type_;
  uint32_t language_;
  // One slot for each possible id: a size fixed by the format, not by the file.
  std::vector<bool> wanted_ = std::vector<bool>(0x10000);
  std::vector<bool> preferred_ = std::vector<bool>(0x10000);
  std::vector<GroupImage> by_id_ = std::vector<GroupImage>(0x10000);
};

void Join(const ListingResult& walk, SaveOutcome& outcome) {
  outcome.notices |= walk.notices;
  outcome.failed_translations += walk.failed_translations;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class Saver {
 public:
  Saver(ImageContext& image, ByteSink& sink, SaveOutcome& outcome)
      : image_(image), sink_(sink), outcome_(outcome) {}

  SaveOutcome::Result Save(const Chosen& chosen) {
    if (chosen.icon_group || chosen.cursor_group) return Group(chosen);
    const uint64_t offset = Offset(chosen.data_rva);
    if (offset + chosen.size > image_.File().Size()) outcome_.notices |= kNoticeResourceZeroFilled;
    return Data(offset, chosen.size) ? SaveOutcome::kSaved : SaveOutcome::kWriteFailed;
  }

 private:
  // Where no section's raw data holds the RVA, the file has none of the bytes: they read
  // as the bytes past its end do, zeros saved with their notice.
  uint64_t Offset(uint32_t rva) {
    const Translated<uint32_t> offset = image_.Map().RvaToOffset(rva);
    if (!offset.found) {
      ++outcome_.failed_translations;
      return image_.File().Size();
    }
    return offset.value;
  }

  // `size` bytes at `offset`, in blocks; zeros past the end of the file.
  bool Data(uint64_t offset, uint64_t size) {
    block_.resize(kBlock);
    for (uint64_t at = 0; at < size;) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(kBlock, size - at));
      ReadZeroFilled(image_.File(), offset + at, block_.data(), part);
      if (!sink_.Write(block_.data(), part)) return false;
      at += part;
    }
    return true;
  }

  SaveOutcome::Result Refuse(std::u16string reason) {
    outcome_.reason = std::move(reason);
    return SaveOutcome::kRefused;
  }

  // The whole file is laid out, in 64 bits, before its first byte is written: an image
  // that the file does not hold, or offsets past 32 bits, refuse the save.
  SaveOutcome::Result Group(const Chosen& group) {
    std::vector<uint8_t> bytes(std::min<size_t>(group.size, kMaxGroupSize));
    ReadZeroFilled(image_.File(), Offset(group.data_rva), bytes.data(), bytes.size());
    const bool cursor = group.cursor_group;
    const std::vector<GroupMember> members = ReadGroupMembers(bytes, cursor, outcome_.notices);
    ListingResult walk;
    const std::vector<GroupImage> found =
        FindGroupImages(image_, cursor, group.language, members, walk);
    Join(walk, outcome_);
    struct Image {
      const GroupMember* member;
      uint64_t offset;  // of what the .ico holds of it: a cursor's without its hotspot
      uint64_t size;
      std::array<uint8_t, 4> hotspot{};
    };
    std::vector<Image> images;
    const uint64_t file_size = image_.File().Size();
    uint64_t total = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      if (!found[i].found) continue;
      const uint64_t at = Offset(found[i].data_rva);
      if (at + found[i].size > file_size) {
        return Refuse(u"图像 " + std::u16string(cursor ? u"CURSOR/" : u"ICON/") +
                      Decimal(uint32_t{members[i].id}) + u'/' + Hex4(found[i].language) +
                      u" 的数据超出文件末尾，未保存");
      }
      const uint64_t skip = cursor ? std::min<uint64_t>(4, found[i].size) : 0;
      Image image{&members[i], at + skip, found[i].size - skip, {}};
      if (cursor)
        ReadZeroFilled(image_.File(), at, image.hotspot.data(), static_cast<size_t>(skip));
      images.push_back(image);
      total += image.size;
    }
    total += kGroupHeaderSize + 16 * uint64_t{images.size()};
    if (total > kMaxIcoSize)
      return Refuse(cursor ? u"光标文件将超过 4 GiB，未保存" : u"图标文件将超过 4 GiB，未保存");
    std::vector<uint8_t> head(kGroupHeaderSize + 16 * images.size(), 0);
    head[2] = cursor ? 2 : 1;
    head[4] = static_cast<uint8_t>(images.size());
    head[5] = static_cast<uint8_t>(images.size() >> 8);
    uint64_t place = head.size();
    for (size_t i = 0; i < images.size(); ++i) {
      uint8_t* e = &head[kGroupHeaderSize + 16 * i];
      const Image& im = images[i];
      if (cursor) {
        // Width and half the group's height (the mask's is the other half), no colour
        // count, then the hotspot that the image starts with.
        e[0] = static_cast<uint8_t>(im.member->width);
        e[1] = static_cast<uint8_t>(im.member->height / 2);
        std::copy(im.hotspot.begin(), im.hotspot.end(), e + 4);
      } else {
        std::copy(im.member->raw.begin(), im.member->raw.begin() + 8, e);
      }
      PutU32(e + 8, static_cast<uint32_t>(im.size));
      PutU32(e + 12, static_cast<uint32_t>(place));
      place += im.size;
    }
    if (!sink_.Write(head.data(), head.size())) return SaveOutcome::kWriteFailed;
    for (const Image& im : images) {
      if (!Data(im.offset, im.size)) return SaveOutcome::kWriteFailed;
    }
    return SaveOutcome::kSaved;
  }

  ImageContext& image_;
  ByteSink& sink_;
  SaveOutcome& outcome_;
  std::vector<uint8_t> block_;
};

SaveOutcome Save(ImageContext& image, const Chosen& chosen, ByteSink& sink, SaveOutcome outcome) {
  if (!chosen.found) return outcome;
  Saver saver(image, sink, outcome);
  outcome.result = saver.Save(chosen);
  return outcome;
}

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

std::vector<GroupImage> FindGroupImages(ImageContext& image, bool cursor, uint32_t language,
                                        const std::vector<GroupMember>& members,
                                        ListingResult& walk) {
  MemberFinder finder(cursor ? kResourceCursor : kResourceIcon, language);
  for (const GroupMember& member : members) finder.Want(member.id);
  walk = WalkResources(image, finder);
  std::vector<GroupImage> found;
  found.reserve(members.size());
  for (const GroupMember& member : members) {
    found.push_back(finder.Of(member.id));
    if (!found.back().found) walk.notices |= kNoticeGroupMemberMissing;
  }
  return found;
}

SaveOutcome SaveResource(ImageContext& image, const ResourceChoice& choice, ByteSink& sink) {
  SaveOutcome outcome;
  Finder finder(choice);
  Join(WalkResources(image, finder), outcome);
  return Save(image, finder.Result(), sink, outcome);
}

SaveOutcome SaveResourceEntry(ImageContext& image, const ResourceEntry& entry, ByteSink& sink) {
  return Save(image, ChosenOf(entry), sink, SaveOutcome());
}

}  // namespace orv
