// A file offset as the fingerprint tables show it: eight digits, sixteen past 4 GiB.
#pragma once

#include <cstdint>
#include <string>

#include "image/text.h"

namespace orv {

inline std::u16string OffsetText(uint64_t offset) {
  return offset > UINT32_MAX ? Hex16(offset) : Hex8(static_cast<uint32_t>(offset));
}

}  // namespace orv
