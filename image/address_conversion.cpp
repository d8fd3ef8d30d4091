/*
 * Turns one typed address into all three kinds by asking the AddressMap, whose format and image
 * base choose between 64-bit and wrapping 32-bit sums. Each translation passes through one lambda
 * that counts failures but keeps the value, so the location is still looked up from whatever RVA
 * resulted.
 */
#include "address_conversion.h"

#include "messages.h"
#include "text.h"

namespace orv {

std::u16string AddressConversion::VaText() const {
  return wide_va ? Hex16(va) : Hex8(static_cast<uint32_t>(va));
}

AddressConversion ConvertAddress(AddressMap& map, AddressKind kind, uint64_t value) {
  AddressConversion result;
  auto take = [&result](const auto& translated) {
    if (!translated.found) ++result.failed_translations;
    return translated.value;
  };
  result.wide_va = map.Format() == ImageFormat::kPe32Plus;
  const uint64_t base = map.ImageBase();
  const auto low = static_cast<uint32_t>(value);
  bool located = true;
  switch (kind) {
    case AddressKind::kVa: {
      result.va = result.wide_va ? value : low;
      const uint64_t rva =
          result.wide_va ? value - base : uint32_t{low - static_cast<uint32_t>(base)};
      // With base 0x140000000, VA 0x1000 gives 0xFFFFFFFEC0001000. The cast below keeps
      // 0xC0001000, which might fall inside a section, so this flag suppresses the lookup.
      located = rva <= UINT32_MAX;
      result.rva = static_cast<uint32_t>(rva);
      result.offset = take(map.VaToOffset(result.va));
      break;
    }
    case AddressKind::kRva:
      result.va = result.wide_va ? base + low : uint32_t{low + static_cast<uint32_t>(base)};
      result.rva = low;
      result.offset = take(map.VaToOffset(result.va));
      break;
    case AddressKind::kOffset:
      result.rva = take(map.OffsetToRva(low));
      result.va = take(map.OffsetToVa(low));
      result.offset = low;
      break;
  }
  result.location = located ? map.DescribeLocation(result.rva) : kNoLocationText;
  return result;
}

}  // namespace orv
