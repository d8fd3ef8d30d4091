#include "listings/strings/string_places.h"

#include <algorithm>

#include "image/pe_format.h"
#include "listings/fingerprints/overlay_listing.h"
#include "listings/resources/resource_tree.h"

namespace orv {

namespace {

// Each data entry's bytes in the file, under the entry's type, name and language.
class ResourceRanges final : public ResourceVisitor {
 public:
  ResourceRanges(ImageContext& image, std::vector<std::u16string>& names,
                 std::vector<std::pair<uint64_t, uint64_t>>& ranges)
      : image_(image), names_(names), ranges_(ranges) {}

  bool Entry(const ResourceEntry& entry) override {
    const Translated<uint32_t> offset = image_.Map().RvaToOffset(entry.data_rva);
    if (!offset.found || entry.size == 0) return true;
    std::u16string name = entry.keys[0] ? ResourceKeyText(*entry.keys[0], 0) : std::u16string();
    name += u'/';
    name += ResourcePathText(entry);
    names_.push_back(std::move(name));
    ranges_.emplace_back(offset.value, uint64_t{offset.value} + entry.size);
    return true;
  }

 private:
  ImageContext& image_;
  std::vector<std::u16string>& names_;
  std::vector<std::pair<uint64_t, uint64_t>>& ranges_;
};

}  // namespace

StringPlaces::StringPlaces(ImageContext& image) : map_(image.Map()) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ResourceRanges resources(image, names_, ranges);
  WalkResources(image, resources);
  if (const std::optional<IMAGE_DATA_DIRECTORY> security = image.Directory(kDirectorySecurity)) {
    // Its VirtualAddress is a file offset.
    names_.push_back(kCertificatePlace);
    ranges.emplace_back(security->VirtualAddress,
                        uint64_t{security->VirtualAddress} + security->Size);
  }
  Index(ranges);
  overlay_ = OverlayStart(image);
}

void StringPlaces::Index(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  std::vector<HolderIndex::Range> held;
  held.reserve(ranges.size());
  for (const auto& [start, end] : ranges) held.push_back({start, end});
  holders_.Build(held);
}

CellView StringPlaces::At(uint64_t offset, bool mapped) {
  const uint32_t holder = holders_.Find(offset);
  if (holder != HolderIndex::kNone) return names_[holder];
  if (offset <= UINT32_MAX && mapped) {
    const std::optional<uint32_t> section =
        map_.SectionHoldingOffset(static_cast<uint32_t>(offset));
    if (!section) return kHeaderPlace;
    if (*section >= section_names_.size()) section_names_.resize(*section + 1);
    std::optional<std::u16string>& name = section_names_[*section];
    if (!name) name = map_.SectionName(*section);
    return *name;
  }
  if (overlay_ && offset >= *overlay_) return kOverlayPlace;
  return {};
}

}  // namespace orv
