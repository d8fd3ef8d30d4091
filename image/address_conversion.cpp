#include "address_conversion.h"

namespace orv {

AddressConversion ConvertAddress(AddressMap& map, AddressKind kind, uint32_t value) {
  AddressConversion result;
  switch (kind) {
    case AddressKind::kVa:
      result.va = value;
      result.rva = value - map.ImageBase();
      result.offset = map.VaToOffset(result.va);
      break;
    case AddressKind::kRva:
      result.va = value + map.ImageBase();
      result.rva = value;
      result.offset = map.VaToOffset(result.va);
      break;
    case AddressKind::kOffset:
      result.rva = map.OffsetToRva(value);
      result.va = map.OffsetToVa(value);
      result.offset = value;
      break;
  }
  result.location = map.DescribeLocation(result.rva);
  return result;
}

}  // namespace orv
