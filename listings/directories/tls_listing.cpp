#include "listings/directories/tls_listing.h"

#include <cstdint>
#include <string>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"

namespace orv {

const std::array<ColumnSpec, 3> kTlsColumns = {{
    {u"字段", 160, 21},
    {u"值", 130, 16},
    {u"含义", 200, 0},
}};

namespace {

constexpr uint32_t kTlsSize32 = 24;
constexpr uint32_t kTlsSize64 = 40;

}  // namespace

std::u16string AlignmentText(uint32_t characteristics) {
  const uint32_t code = (characteristics >> 20) & 0xF;
  if (code == 0 || code == 0xF) return {};
  return u"ALIGN_" + Decimal(uint32_t{1} << (code - 1)) + u"BYTES";
}

namespace {

void ListTlsRows(ImageContext& image, const DirectorySpan& span, RowSink& sink,
                 FailureCount& failures, ListingResult& result) {
  const bool wide = image.Format() == ImageFormat::kPe32Plus;
  uint8_t b[kTlsSize64] = {};
  image.Mapped().ReadAt(span.rva, b, wide ? kTlsSize64 : kTlsSize32);
  const uint32_t pointer = wide ? 8 : 4;
  auto pointer_at = [&](const uint8_t* p) { return wide ? LoadU64(p) : uint64_t{LoadU32(p)}; };
  const uint64_t vas[4] = {pointer_at(b), pointer_at(b + pointer), pointer_at(b + 2 * pointer),
                           pointer_at(b + 3 * pointer)};
  const uint32_t zero_fill = LoadU32(b + 4 * pointer), flags = LoadU32(b + 4 * pointer + 4);
  static constexpr const char16_t* kVaFields[] = {u"StartAddressOfRawData", u"EndAddressOfRawData",
                                                  u"AddressOfIndex", u"AddressOfCallBacks"};
  for (int i = 0; i < 4; ++i) {
    const VaCells va = DescribeVa(image, vas[i]);
    if (!failures.Emit(sink, std::array<CellView, 3>{kVaFields[i], va.value, va.meaning}, result)) {
      return;
    }
  }
  const std::u16string zero_fill_text = Hex8(zero_fill), flags_text = Hex8(flags),
                       alignment = AlignmentText(flags);
  if (!failures.Emit(sink, std::array<CellView, 3>{u"SizeOfZeroFill", zero_fill_text, u""},
                     result) ||
      !failures.Emit(sink, std::array<CellView, 3>{u"Characteristics", flags_text, alignment},
                     result)) {
    return;
  }
  if (vas[3] != 0) {
    // The array ends at a zero VA, read where the loader maps each slot: past the file's
    // end, or its section's raw data, everything reads as zero.
    const Translated<uint32_t> offset = image.Map().VaToOffset(vas[3]);
    failures.TakeNow(offset);
    const Translated<uint32_t> array = image.Map().VaToRva(vas[3]);
    if (offset.found && offset.value != 0) {
      uint64_t slot = array.value;
      for (uint32_t index = 0;; ++index, slot += pointer) {
        uint8_t value[8] = {};
        image.Mapped().ReadAt(slot, value, pointer);
        const uint64_t callback = pointer_at(value);
        if (callback == 0) break;
        const std::u16string name = u"Callback " + Decimal(index);
        const VaCells va = DescribeVa(image, callback);
        if (!failures.Emit(sink, std::array<CellView, 3>{name, va.value, va.meaning}, result)) {
          break;
        }
      }
    }
  }
}

}  // namespace

ListingResult ListTls(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryTls, failures);
  result.present = span.present;
  if (span.present && span.found) ListTlsRows(image, span, sink, failures, result);
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
