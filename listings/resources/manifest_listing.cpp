/*
 * Walks the resource tree and gives the sink three field rows for each manifest, then one row per
 * line of its text. ListManifests starts the walk, and ManifestRows turns each matching entry into
 * rows through its own Emit, which puts the resource's path in front. ManifestFieldRows stands
 * apart so that the resource viewer shows the same three fields.
 */
#include "listings/resources/manifest_listing.h"

#include "image/text.h"
#include "listings/resources/resource_rows.h"

namespace orv {

const std::array<ColumnSpec, 3> kManifestColumns = {{
    {u"资源", 90, 10},
    {u"键", 160, 23},
    {u"值", 420, 0},
}};

std::array<std::array<CellView, 2>, 3> ManifestFieldRows(const Manifest& manifest) {
  return {{{u"encoding", manifest.encoding},
           {u"requestedExecutionLevel", manifest.level},
           {u"uiAccess", manifest.ui_access}}};
}

namespace {

class ManifestRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    // Entries without a type or of another type are passed over with true, which lets the walk go
    // on; false ends it.
    if (entry.keys[0] == nullptr || !entry.keys[0]->Is(kResourceManifest)) return true;
    const Manifest* manifest =
        Read(manifests_, entry, kMaxManifestSize,
             [&](const std::vector<uint8_t>& bytes) { return ReadManifest(bytes, entry.size); });
    if (manifest == nullptr) return false;
    // Set before the first Emit, which puts it in the first cell of every row of this manifest.
    resource_ = ResourcePathText(entry);
    for (const auto& [key, value] : ManifestFieldRows(*manifest)) {
      if (!Emit(key, value)) return false;
    }
    return ManifestLines(manifest->text, [this](uint32_t number, std::u16string_view line) {
      return Emit(Decimal(number), line);
    });
  }

 private:
  bool Emit(CellView key, CellView value) {
    return ResourceRowVisitor::Emit(std::array<CellView, 3>{resource_, key, value});
  }

  RangeCache<Manifest> manifests_;
  std::u16string resource_;
};

}  // namespace

ListingResult ListManifests(ImageContext& image, RowSink& sink) {
  return ListResourceRows<ManifestRows>(image, sink);
}

}  // namespace orv
