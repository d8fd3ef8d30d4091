#include "listings/resources/resource_tree.h"

#include <algorithm>
#include <unordered_set>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/language_names.h"

namespace orv {

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kDirectoryHeaderSize = 16;  // IMAGE_RESOURCE_DIRECTORY
constexpr uint32_t kEntrySize = 8;             // IMAGE_RESOURCE_DIRECTORY_ENTRY
constexpr uint32_t kDataEntrySize = 16;        // IMAGE_RESOURCE_DATA_ENTRY
constexpr int kLevels = 3;

const char16_t* const kTypeNames[] = {
    nullptr,   u"CURSOR",       u"BITMAP",       u"ICON", u"MENU",
    u"DIALOG", u"STRING",       u"FONTDIR",      u"FONT", u"ACCELERATOR",
    u"RCDATA", u"MESSAGETABLE", u"GROUP_CURSOR", nullptr, u"GROUP_ICON",
    nullptr,   u"VERSION",      u"DLGINCLUDE",   nullptr, u"PLUGPLAY",
    u"VXD",    u"ANICURSOR",    u"ANIICON",      u"HTML", u"MANIFEST",
};

// One walk: offsets count from the start of the tree, whose bytes are those of the
// directory's Size that the file holds.
class Walker {
 public:
  Walker(FileReader& file, ResourceVisitor& visitor, uint64_t base, uint32_t size)
      : file_(file), visitor_(visitor), base_(base) {
    const uint64_t file_size = file.Size();
    limit_ = std::min<uint64_t>(size, file_size > base ? file_size - base : 0);
  }

  // False when the visitor ended the walk.
  bool Directory(uint32_t offset, int level) {
    if (!walked_.insert(offset).second) {
      notices_ |= kNoticeResourceLoop;
      return true;
    }
    if (uint64_t{offset} + kDirectoryHeaderSize > limit_) {
      notices_ |= kNoticeResourceEntriesCut;
      return true;
    }
    uint8_t header[kDirectoryHeaderSize];
    ReadZeroFilled(file_, base_ + offset, header, sizeof header);
    uint64_t count = uint64_t{LoadU16(header + 12)} + LoadU16(header + 14);
    const uint64_t room = (limit_ - offset - kDirectoryHeaderSize) / kEntrySize;
    if (count > room) {
      notices_ |= kNoticeResourceEntriesCut;
      count = room;
    }
    for (uint64_t i = 0; i < count && !file_.ReadError().Failed(); ++i) {
      uint8_t bytes[kEntrySize];
      ReadZeroFilled(file_, base_ + offset + kDirectoryHeaderSize + kEntrySize * i, bytes,
                     sizeof bytes);
      ReadKey(LoadU32(bytes), keys_[static_cast<size_t>(level)]);
      const uint32_t target = LoadU32(bytes + 4);
      if ((target & kHighBit) != 0) {
        // The loader looks no deeper than the language.
        if (level + 1 >= kLevels) {
          notices_ |= kNoticeResourceDepth;
          continue;
        }
        if (!Directory(target & ~kHighBit, level + 1)) return false;
      } else if (!Data(target, level)) {
        return false;
      }
    }
    return true;
  }

  uint32_t Notices() const { return notices_; }

 private:
  void ReadKey(uint32_t field, ResourceKey& key) {
    key.named = (field & kHighBit) != 0;
    key.id = field;
    key.name.clear();
    if (!key.named) return;
    const uint64_t at = field & ~kHighBit;
    uint8_t length_bytes[2];
    ReadZeroFilled(file_, base_ + at, length_bytes, sizeof length_bytes);
    const uint32_t length = LoadU16(length_bytes);
    const uint64_t end = at + 2 + 2 * uint64_t{length};
    // A name is read only as far as the tree goes: a count of 65,535 over a few bytes
    // would otherwise make every row that names it 128 KiB of zeros.
    uint64_t kept = length;
    if (end > limit_) {
      notices_ |= kNoticeResourceNameCut;
      kept = limit_ > at + 2 ? (limit_ - at - 2) / 2 : 0;
    }
    name_bytes_.assign(2 * static_cast<size_t>(kept), 0);
    ReadZeroFilled(file_, base_ + at + 2, name_bytes_.data(), name_bytes_.size());
    key.name.resize(static_cast<size_t>(kept));
    for (size_t c = 0; c < key.name.size(); ++c)
      key.name[c] = static_cast<char16_t>(LoadU16(&name_bytes_[2 * c]));
  }

  bool Data(uint32_t offset, int level) {
    uint8_t bytes[kDataEntrySize];
    if (uint64_t{offset} + kDataEntrySize > file_.Size() - std::min(file_.Size(), base_))
      notices_ |= kNoticeResourceDataPastEnd;
    ReadZeroFilled(file_, base_ + offset, bytes, sizeof bytes);
    ResourceEntry entry;
    for (int k = 0; k < kLevels; ++k)
      entry.keys[static_cast<size_t>(k)] = k <= level ? &keys_[static_cast<size_t>(k)] : nullptr;
    entry.data_rva = LoadU32(bytes);
    entry.size = LoadU32(bytes + 4);
    entry.code_page = LoadU32(bytes + 8);
    return visitor_.Entry(entry);
  }

  FileReader& file_;
  ResourceVisitor& visitor_;
  uint64_t base_;
  uint64_t limit_;
  // Every directory walked: at most one for each entry, and the entries lie in the tree.
  std::unordered_set<uint32_t> walked_;
  std::array<ResourceKey, kLevels> keys_;
  std::vector<uint8_t> name_bytes_;
  uint32_t notices_ = 0;
};

}  // namespace

ListingResult WalkResources(ImageContext& image, ResourceVisitor& visitor) {
  ListingResult result;
  const std::optional<IMAGE_DATA_DIRECTORY> directory = image.Directory(kDirectoryResource);
  if (!directory) {
    result.present = false;
    return result;
  }
  FailureCount failures;
  const uint32_t base = failures.TakeNow(image.Map().RvaToOffset(directory->VirtualAddress));
  result.failed_translations = failures.Total();
  if (result.failed_translations > 0) return result;
  Walker walker(image.File(), visitor, base, directory->Size);
  result.stopped = !walker.Directory(0, 0);
  result.notices = walker.Notices();
  return result;
}

ListingResult ResourceRowVisitor::Walk() {
  ListingResult walk = WalkResources(image_, *this);
  walk.rows = rows_.rows;
  walk.failed_translations += failures_.Total();
  walk.notices |= rows_.notices;
  walk.stopped = walk.stopped || rows_.stopped;
  return walk;
}

uint32_t ResourceRowVisitor::ReadData(const ResourceEntry& entry, size_t limit) {
  const uint32_t offset = failures_.Take(image_.Map().RvaToOffset(entry.data_rva));
  const uint64_t file_size = image_.File().Size();
  size_t size = std::min<size_t>(entry.size, limit);
  if (uint64_t{offset} + entry.size > file_size) {
    rows_.notices |= kNoticeResourceDataPastEnd;
    // What the file does not hold is not shown: a size read from the file must not make
    // a few bytes of it into rows of zeros, once for every entry that names them.
    size =
        static_cast<size_t>(std::min<uint64_t>(size, file_size > offset ? file_size - offset : 0));
  }
  bytes_.assign(size, 0);
  ReadZeroFilled(image_.File(), offset, bytes_.data(), size);
  return offset;
}

const char16_t* ResourceTypeName(uint32_t id) {
  return id < std::size(kTypeNames) ? kTypeNames[id] : nullptr;
}

std::u16string ResourceKeyText(const ResourceKey& key, int level) {
  if (key.named) return key.name;
  if (level == 0) {
    if (const char16_t* name = ResourceTypeName(key.id)) return name;
  }
  return Decimal(key.id);
}

std::u16string ResourcePathText(const ResourceEntry& entry) {
  std::u16string text = entry.keys[1] ? ResourceKeyText(*entry.keys[1], 1) : std::u16string();
  if (const ResourceKey* language = entry.keys[2])
    text += u'/' + (language->named ? language->name : Hex4(language->id));
  return text;
}

std::u16string ResourceLanguageText(uint32_t language) {
  std::u16string text = Hex4(language);
  if (language <= 0xFFFF) {
    if (const char16_t* name = LanguageName(static_cast<uint16_t>(language))) {
      text += u' ';
      text += name;
    }
  }
  return text;
}

}  // namespace orv
