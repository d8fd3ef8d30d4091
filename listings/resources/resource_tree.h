// The resource directory (data directory entry 2) as the loader reads it: types, then
// names, then languages, each level a directory of named and numbered entries, and under
// the third a data entry with the RVA, size and code page of the resource's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

inline constexpr uint32_t kResourceCursor = 1;
inline constexpr uint32_t kResourceIcon = 3;
inline constexpr uint32_t kResourceString = 6;
inline constexpr uint32_t kResourceGroupCursor = 12;
inline constexpr uint32_t kResourceGroupIcon = 14;
inline constexpr uint32_t kResourceVersion = 16;
inline constexpr uint32_t kResourceManifest = 24;

// One level's key: a number, or a name in UTF-16. `id` is the entry's field as the file
// holds it: the number, or for a name the high bit and the name's offset in the tree.
struct ResourceKey {
  bool named = false;
  uint32_t id = 0;
  // A name's text, when the walk reads names (ResourceVisitor::ReadsNames); else empty,
  // and ResourceNames reads it on request.
  std::u16string name;
  bool Is(uint32_t number) const { return !named && id == number; }
};

// Where the tree lies in the file: its bytes are those of the directory's Size that the
// file holds, from `base` on.
struct ResourceTreePlace {
  uint64_t base = 0;
  uint64_t limit = 0;  // the tree's bytes that the file holds
};

// Reads names of the tree on request: a name that many entries share is read once.
class ResourceNames {
 public:
  ResourceNames(FileReader& file, const ResourceTreePlace& place) : file_(file), place_(place) {}
  // The text of a named key, up to `max_characters`; a number's key gives nothing.
  // `cut` is set when the name runs past the tree.
  const std::u16string& Text(const ResourceKey& key, size_t max_characters = SIZE_MAX,
                             bool* cut = nullptr);

 private:
  FileReader& file_;
  ResourceTreePlace place_;
  // The last name read, by its field and the characters asked for.
  uint32_t last_field_ = 0;
  size_t last_max_ = 0;
  bool last_cut_ = false;
  bool has_last_ = false;
  std::u16string last_;
  std::vector<uint8_t> bytes_;
};

// A data entry under its three keys. An entry that sits in the type or the name level
// (no directory under it) has the levels below unset. `names` reads the keys' names
// when the walk did not; it lives for the walk.
struct ResourceEntry {
  std::array<const ResourceKey*, 3> keys{};
  // Where each key's directory entry lies in the tree: entries under one directory entry
  // come one after another in the walk.
  std::array<uint32_t, 3> entry_offsets{};
  uint32_t data_rva = 0;  // OffsetToData: the RVA of the bytes
  uint32_t size = 0;
  uint32_t code_page = 0;
  ResourceNames* names = nullptr;
};

class ResourceVisitor {
 public:
  virtual ~ResourceVisitor() = default;
  // False ends the walk.
  virtual bool Entry(const ResourceEntry& entry) = 0;
  // Whether the walk reads every key's name before it hands the entry on. A visitor that
  // needs the names of few entries says false and reads those through entry.names.
  virtual bool ReadsNames() const { return true; }
};

// Walks the tree in file order and hands every data entry to `visitor`. Each directory
// is walked once: an entry that points to a directory already walked (a loop, or a
// directory shared by two entries) is left out, with kNoticeResourceLoop. Entries lie
// inside the directory's Size and the file; a directory below the third level is not
// walked. The result says `present`, the failed translation of the tree's RVA and the
// notices; the caller counts its rows.
ListingResult WalkResources(ImageContext& image, ResourceVisitor& visitor);

// Where the tree of `image` lies; false when it has none, or its RVA does not translate.
bool FindResourceTree(ImageContext& image, ResourceTreePlace& place);

// The standard name of a type id (1 "CURSOR" ... 24 "MANIFEST"); null for none.
const char16_t* ResourceTypeName(uint32_t id);
// A key's text: its name, a type's standard name (at level 0), else its number.
std::u16string ResourceKeyText(const ResourceKey& key, int level);
// The same for a key of `entry`, its name read through entry.names when the walk did not.
std::u16string ResourceKeyText(const ResourceEntry& entry, int level);
// An entry's name and language, "1/0409", as the listings of one type's entries show it.
std::u16string ResourcePathText(const ResourceEntry& entry);
// A LANGID's text: four hexadecimal digits, then its locale name when it has one.
std::u16string ResourceLanguageText(uint32_t language);
// A language key's text as the resource table shows it: the LANGID with its locale name,
// or the key's name.
std::u16string ResourceLanguageKeyText(const ResourceEntry& entry);

}  // namespace orv
