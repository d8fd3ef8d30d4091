// Tables of names for the values of a field (machines, subsystems, flags, product ids),
// and their lookup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

struct ValueName {
  uint32_t value;
  const char16_t* name;
};

// The name that `names` gives `value`, or null when it has none.
template <size_t N>
const char16_t* NameIn(const ValueName (&names)[N], uint32_t value) {
  for (const ValueName& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

}  // namespace orv
