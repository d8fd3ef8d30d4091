// One typed address of an image and the other two kinds with the place that holds it,
// as the address calculator shows them; the dump tool converts the same way.
#pragma once

#include <cstdint>
#include <string>

#include "address_map.h"

namespace orv {

enum class AddressKind { kVa, kRva, kOffset };

struct AddressConversion {
  uint32_t va = 0;
  uint32_t rva = 0;
  uint32_t offset = 0;
  std::u16string location;
};

// A VA or an RVA costs one translation (VaToOffset); an offset costs two, OffsetToRva
// and then OffsetToVa, so an offset that no section holds is told twice. The location is
// that of the RVA, whatever it came out as.
AddressConversion ConvertAddress(AddressMap& map, AddressKind kind, uint32_t value);

}  // namespace orv
