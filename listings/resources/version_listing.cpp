#include "listings/resources/version_listing.h"

#include <string>

#include "listings/resources/resource_rows.h"
#include "listings/resources/version_info.h"

namespace orv {

const std::array<ColumnSpec, 4> kVersionColumns = {{
    {u"资源", 90, 10},
    {u"块", 190, 24},
    {u"键", 130, 16},
    {u"值", 260, 0},
}};

namespace {

class VersionEntryRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr || !entry.keys[0]->Is(kResourceVersion)) return true;
    const VersionInfo* info = Read(infos_, entry, kMaxVersionSize, ReadVersionInfo);
    if (info == nullptr) return false;
    const std::u16string resource = ResourcePathText(entry);
    return orv::VersionRows(
        *info, [&](const std::u16string& block, CellView key, const std::u16string& value) {
          return Emit(std::array<CellView, 4>{resource, block, key, value});
        });
  }

 private:
  RangeCache<VersionInfo> infos_;
};

}  // namespace

ListingResult ListVersionInfo(ImageContext& image, RowSink& sink) {
  return ListResourceRows<VersionEntryRows>(image, sink);
}

}  // namespace orv
