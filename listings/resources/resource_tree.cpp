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

// One walk: offsets count from the start of the tree.
class Walker {
 public:
  Walker(FileReader& file, ResourceVisitor& visitor, const ResourceTreePlace& place)
      : file_(file), visitor_(visitor), place_(place), names_(file, place) {}

  // False when the visitor ended the walk.
  bool Directory(uint32_t offset, int level) {
    if (!walked_.insert(offset).second) {
      notices_ |= kNoticeResourceLoop;
      return true;
    }
    if (uint64_t{offset} + kDirectoryHeaderSize > place_.limit) {
      notices_ |= kNoticeResourceEntriesCut;
      return true;
    }
    uint8_t header[kDirectoryHeaderSize];
    ReadZeroFilled(file_, place_.base + offset, header, sizeof header);
    uint64_t count = uint64_t{LoadU16(header + 12)} + LoadU16(header + 14);
    const uint64_t room = (place_.limit - offset - kDirectoryHeaderSize) / kEntrySize;
    if (count > room) {
      notices_ |= kNoticeResourceEntriesCut;
      count = room;
    }
    for (uint64_t i = 0; i < count && !file_.ReadError().Failed(); ++i) {
      uint8_t bytes[kEntrySize];
      const uint64_t entry_at = offset + kDirectoryHeaderSize + kEntrySize * i;
      entry_offsets_[static_cast<size_t>(level)] = static_cast<uint32_t>(entry_at);
      ReadZeroFilled(file_, place_.base + entry_at, bytes, sizeof bytes);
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
    // Entries of one directory that name one name read it once, whatever its length.
    const bool same = key.named && key.id == field;
    key.named = (field & kHighBit) != 0;
    key.id = field;
    if (!key.named) {
      key.name.clear();
      return;
    }
    if (same) return;
    bool cut = false;
    if (visitor_.ReadsNames()) {
      key.name = names_.Text(key, SIZE_MAX, &cut);
    } else {
      // None of its text, only whether it runs past the tree.
      key.name.clear();
      names_.Text(key, 0, &cut);
    }
    if (cut) notices_ |= kNoticeResourceNameCut;
  }

  bool Data(uint32_t offset, int level) {
    uint8_t bytes[kDataEntrySize];
    const uint64_t file_size = file_.Size();
    if (uint64_t{offset} + kDataEntrySize > file_size - std::min(file_size, place_.base))
      notices_ |= kNoticeResourceDataPastEnd;
    ReadZeroFilled(file_, place_.base + offset, bytes, sizeof bytes);
    ResourceEntry entry;
    for (int k = 0; k < kLevels; ++k)
      entry.keys[static_cast<size_t>(k)] = k <= level ? &keys_[static_cast<size_t>(k)] : nullptr;
    entry.data_rva = LoadU32(bytes);
    entry.size = LoadU32(bytes + 4);
    entry.code_page = LoadU32(bytes + 8);
    for (int k = 0; k <= level; ++k)
      entry.entry_offsets[static_cast<size_t>(k)] = entry_offsets_[static_cast<size_t>(k)];
    entry.names = &names_;
    return visitor_.Entry(entry);
  }

  FileReader& file_;
  ResourceVisitor& visitor_;
  ResourceTreePlace place_;
  ResourceNames names_;
  // Every directory walked: at most one for each entry, and the entries lie in the tree.
  std::unordered_set<uint32_t> walked_;
  std::array<ResourceKey, kLevels> keys_;
  std::array<uint32_t, kLevels> entry_offsets_{};
  uint32_t notices_ = 0;
};

}  // namespace

const std::u16string& ResourceNames::Text(const ResourceKey& key, size_t max_characters,
                                          bool* cut) {
  if (!key.named) {
    static const std::u16string kNone;
    if (cut != nullptr) *cut = false;
    return kNone;
  }
  if (has_last_ && last_field_ == key.id && last_max_ == max_characters) {
    if (cut != nullptr) *cut = last_cut_;
    return last_;
  }
  const uint64_t at = key.id & ~kHighBit;
  uint8_t length_bytes[2];
  ReadZeroFilled(file_, place_.base + at, length_bytes, sizeof length_bytes);
  const uint32_t length = LoadU16(length_bytes);
  const uint64_t end = at + 2 + 2 * uint64_t{length};
  // A name is read only as far as the tree goes: a count of 65,535 over a few bytes
  // would otherwise make every row that names it 128 KiB of zeros.
  uint64_t kept = length;
  last_cut_ = false;
  if (end > place_.limit) {
    last_cut_ = true;
    kept = place_.limit > at + 2 ? (place_.limit - at - 2) / 2 : 0;
  }
  kept = std::min<uint64_t>(kept, max_characters);
  bytes_.assign(2 * static_cast<size_t>(kept), 0);
  ReadZeroFilled(file_, place_.base + at + 2, bytes_.data(), bytes_.size());
  last_.resize(static_cast<size_t>(kept));
  for (size_t c = 0; c < last_.size(); ++c)
    last_[c] = static_cast<char16_t>(LoadU16(&bytes_[2 * c]));
  last_field_ = key.id;
  last_max_ = max_characters;
  has_last_ = true;
  if (cut != nullptr) *cut = last_cut_;
  return last_;
}

bool FindResourceTree(ImageContext& image, ResourceTreePlace& place) {
  const std::optional<IMAGE_DATA_DIRECTORY> directory = image.Directory(kDirectoryResource);
  if (!directory) return false;
  const Translated<uint32_t> base = image.Map().RvaToOffset(directory->VirtualAddress);
  if (!base.found) return false;
  const uint64_t file_size = image.File().Size();
  place.base = base.value;
  place.limit =
      std::min<uint64_t>(directory->Size, file_size > place.base ? file_size - place.base : 0);
  return true;
}

ListingResult WalkResources(ImageContext& image, ResourceVisitor& visitor) {
  ListingResult result;
  const std::optional<IMAGE_DATA_DIRECTORY> directory = image.Directory(kDirectoryResource);
  if (!directory) {
    result.present = false;
    return result;
  }
  ResourceTreePlace place;
  if (!FindResourceTree(image, place)) {
    result.failed_translations = 1;
    return result;
  }
  Walker walker(image.File(), visitor, place);
  result.stopped = !walker.Directory(0, 0);
  result.notices = walker.Notices();
  return result;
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

namespace {

const std::u16string& NameOf(const ResourceEntry& entry, const ResourceKey& key) {
  if (!key.name.empty() || entry.names == nullptr) return key.name;
  return entry.names->Text(key);
}

}  // namespace

std::u16string ResourceKeyText(const ResourceEntry& entry, int level) {
  const ResourceKey* key = entry.keys[static_cast<size_t>(level)];
  if (key == nullptr) return {};
  if (key->named) return NameOf(entry, *key);
  return ResourceKeyText(*key, level);
}

std::u16string ResourcePathText(const ResourceEntry& entry) {
  std::u16string text = ResourceKeyText(entry, 1);
  if (const ResourceKey* language = entry.keys[2])
    text += u'/' + (language->named ? NameOf(entry, *language) : Hex4(language->id));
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

std::u16string ResourceLanguageKeyText(const ResourceEntry& entry) {
  const ResourceKey* language = entry.keys[2];
  if (language == nullptr) return {};
  return language->named ? NameOf(entry, *language) : ResourceLanguageText(language->id);
}

}  // namespace orv
