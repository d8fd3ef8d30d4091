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

// One level's key: a number, or a name in UTF-16.
struct ResourceKey {
  bool named = false;
  uint32_t id = 0;
  std::u16string name;
  bool Is(uint32_t number) const { return !named && id == number; }
};

// A data entry under its three keys. An entry that sits in the type or the name level
// (no directory under it) has the levels below unset.
struct ResourceEntry {
  std::array<const ResourceKey*, 3> keys{};
  uint32_t data_rva = 0;  // OffsetToData: the RVA of the bytes
  uint32_t size = 0;
  uint32_t code_page = 0;
};

class ResourceVisitor {
 public:
  virtual ~ResourceVisitor() = default;
  // False ends the walk.
  virtual bool Entry(const ResourceEntry& entry) = 0;
};

// Walks the tree in file order and hands every data entry to `visitor`. Each directory
// is walked once: an entry that points to a directory already walked (a loop, or a
// directory shared by two entries) is left out, with kNoticeResourceLoop. Entries lie
// inside the directory's Size and the file; a directory below the third level is not
// walked. The result says `present`, the failed translation of the tree's RVA and the
// notices; the caller counts its rows.
ListingResult WalkResources(ImageContext& image, ResourceVisitor& visitor);

// A visitor that lists rows of the entries it visits: Walk runs the walk and joins what
// the rows found to what the walk found.
class ResourceRowVisitor : public ResourceVisitor {
 public:
  ResourceRowVisitor(ImageContext& image, RowSink& sink) : image_(image), sink_(sink) {}
  ListingResult Walk();

 protected:
  // The first `limit` bytes of the entry's data into bytes_ (zero past the end of the
  // file, which gives kNoticeResourceDataPastEnd); returns the data's file offset.
  uint32_t ReadData(const ResourceEntry& entry, size_t limit);
  // Counts the row's failed translations and hands its cells to the sink.
  template <size_t N>
  bool Emit(const std::array<CellView, N>& cells) {
    return failures_.Emit(sink_, cells, rows_);
  }

  ImageContext& image_;
  RowSink& sink_;
  ListingResult rows_;
  FailureCount failures_;
  std::vector<uint8_t> bytes_;
};

// The listing of a ResourceRowVisitor type.
template <typename Rows>
ListingResult ListResourceRows(ImageContext& image, RowSink& sink) {
  Rows rows(image, sink);
  return rows.Walk();
}

// The standard name of a type id (1 "CURSOR" ... 24 "MANIFEST"); null for none.
const char16_t* ResourceTypeName(uint32_t id);
// A key's text: its name, a type's standard name (at level 0), else its number.
std::u16string ResourceKeyText(const ResourceKey& key, int level);
// An entry's name and language, "1/0409", as the listings of one type's entries show it.
std::u16string ResourcePathText(const ResourceEntry& entry);
// A LANGID's text: four hexadecimal digits, then its locale name when it has one.
std::u16string ResourceLanguageText(uint32_t language);

}  // namespace orv
