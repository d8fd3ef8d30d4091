// The functions of ws2_32.dll, wsock32.dll and oleaut32.dll that are imported by ordinal,
// by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// The name of `ordinal` of `library` (its name lower-cased, extension and all), or null
// when the library is none of the three or the ordinal has no name in its table.
const char* NameOfOrdinal(std::string_view library, uint16_t ordinal);

}  // namespace orv
