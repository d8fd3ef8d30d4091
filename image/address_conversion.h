// One typed address of an image and the other two kinds with the place that holds it,
// as the address calculator shows them; the dump tool converts the same way.
#pragma once

#include <cstdint>
#include <string>

#include "address_map.h"

namespace orv {

enum class AddressKind { kVa, kRva, kOffset };

struct AddressConversion {
  uint64_t va = 0;
  uint32_t rva = 0;
  uint32_t offset = 0;
  bool wide_va = false;  // a PE32+ image: the VA is shown with 16 digits
  std::u16string location;
  // Translations that found no section: 0, 1, or 2 for an offset that no section holds.
  int failed_translations = 0;

  std::u16string VaText() const;
};

// A VA or an RVA costs one translation (VaToOffset); an offset costs two, OffsetToRva
// and then OffsetToVa, so an offset that no section holds fails twice. The location is
// that of the RVA, whatever it came out as; a VA of a PE32+ image whose RVA needs more
// than 32 bits lies nowhere. A VA of a PE32 image counts its low 32 bits, an RVA or an
// offset always.
AddressConversion ConvertAddress(AddressMap& map, AddressKind kind, uint64_t value);

}  // namespace orv
