#include "listings/fingerprints/imphash_listing.h"

#include <string>

#include "image/digest.h"
#include "image/hex.h"
#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/cell_table.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/import_listing.h"
#include "listings/ordinals/ordinal_names.h"

namespace orv {

namespace {

std::string LowerBytes(CellView cell) {
  // The cells hold the file's bytes widened one to one.
  std::string bytes;
  for (const char16_t c : cell) {
    const char byte = static_cast<char>(c);
    bytes += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  }
  return bytes;
}

bool AllOf(CellView cell, std::string_view allowed) {
  for (const char16_t c : cell) {
    const bool alphanumeric =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (!alphanumeric && (c > 0x7F || allowed.find(static_cast<char>(c)) == allowed.npos)) {
      return false;
    }
  }
  return true;
}

// The library part: lower-cased, without a last extension of dll, ocx or sys. A name
// with characters no file name has counts as "*invalid*", as the common reader takes it.
std::string LibraryPart(CellView dll) {
  if (!AllOf(dll, "!#$%&'()-@^_`{}~+,.;=[]\\/")) return "*invalid*";
  std::string name = LowerBytes(dll);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension == "dll" || extension == "ocx" || extension == "sys") name.resize(dot);
  }
  return name;
}

// The common reader takes a function's name up to 512 bytes; the import table's cells cut
// it at 255 characters, which the mangled names of Rust's DLLs pass.
constexpr size_t kHashedNameBytes = 512;

// Hashes the items of one descriptor's thunks as they are listed.
class ItemSink final : public RowSink {
 public:
  ItemSink(ImageContext& image, Digest& digest, uint64_t& items, uint64_t& budget)
      : image_(image), digest_(digest), items_(items), budget_(budget) {}
  void Start(CellView dll) {
    library_ = LibraryPart(dll);
    exact_ = LowerBytes(dll);
  }
  bool Row(const CellView* cells, size_t count) override {
    if (count < 5 || budget_ == 0) return false;
    --budget_;
    std::string function;
    if (cells[3] == kOrdinalHintText) {
      const auto ordinal = static_cast<uint16_t>(ParseHexLenient64(cells[4]) & 0xFFFF);
      if (ordinal == 0) return true;  // no ordinal: not imported
      const char* name = NameOfOrdinal(exact_, ordinal);
      function = name != nullptr ? LowerBytes(FromUtf8(name)) : "ord" + std::to_string(ordinal);
    } else {
      const std::u16string whole =
          cells[4].size() == kMaxNarrowString ? WholeName(cells[2]) : std::u16string();
      const CellView name = whole.empty() ? cells[4] : CellView(whole);
      // An empty name or one with characters no function name has is left out.
      if (name.empty() || !AllOf(name, "._?@$()<>")) return true;
      function = LowerBytes(name);
    }
    const std::string item = (items_ == 0 ? "" : ",") + library_ + "." + function;
    digest_.Update(reinterpret_cast<const uint8_t*>(item.data()), item.size());
    ++items_;
    return true;
  }

 private:
  // The name that the thunk of value `value` leads to, read again past the cell's cut as
  // the import listing reads it, from the image as the loader maps it.
  std::u16string WholeName(CellView value) {
    const auto rva = static_cast<uint32_t>(ParseHexLenient64(value)) & ~kOrdinalFlag32;
    uint8_t bytes[kHashedNameBytes];
    const size_t arrived =
        image_.Mapped().ReadAt(static_cast<uint32_t>(rva + 2), bytes, sizeof bytes);
    std::u16string name;
    for (size_t i = 0; i < arrived && bytes[i] != 0; ++i) name += static_cast<char16_t>(bytes[i]);
    return name;
  }

  ImageContext& image_;
  Digest& digest_;
  uint64_t& items_;
  uint64_t& budget_;
  std::string library_, exact_;
};

// Lists each descriptor's thunks into the items as the descriptor comes.
class DescriptorSink final : public RowSink {
 public:
  DescriptorSink(ImageContext& image, ItemSink& items, uint64_t& budget, uint64_t& failed)
      : image_(image), items_(items), budget_(budget), failed_(failed) {}
  bool Row(const CellView* cells, size_t count) override {
    if (count < 1 || budget_ == 0) return false;
    --budget_;
    items_.Start(cells[0]);
    const ListingResult thunks = ListImportThunks(image_, index_++, items_);
    failed_ += thunks.failed_translations;
    return budget_ > 0 || !thunks.stopped;
  }

 private:
  ImageContext& image_;
  ItemSink& items_;
  uint64_t& budget_;
  uint64_t& failed_;
  uint64_t index_ = 0;
};

}  // namespace

ListingResult ListImphash(ImageContext& image, RowSink& sink) {
  Digest digest(DigestKind::kMd5);
  uint64_t items = 0, budget = kMaxWindowRows, failed = 0;
  ItemSink item_sink(image, digest, items, budget);
  DescriptorSink descriptors(image, item_sink, budget, failed);
  const ListingResult listed = ListImportDescriptors(image, descriptors);
  const std::u16string hash = items > 0 ? LowerHex(digest.Finish()) : std::u16string();
  const std::u16string count = FromUtf8(std::to_string(items));
  ListingResult result;
  result.present = listed.present;
  FailureCount failures;
  if (!failures.Emit(sink, std::array<CellView, 2>{u"imphash", hash}, result) ||
      !failures.Emit(sink, std::array<CellView, 2>{u"项数", count}, result)) {
    return result;
  }
  if (budget == 0) {
    const std::u16string cut = u"导入表超过 " + FromUtf8(std::to_string(kMaxWindowRows)) +
                               u" 行，只计算前 " + FromUtf8(std::to_string(kMaxWindowRows)) +
                               u" 行";
    failures.Emit(sink, std::array<CellView, 2>{u"说明", cut}, result);
  }
  result.failed_translations = listed.failed_translations + failed;
  return result;
}

}  // namespace orv
