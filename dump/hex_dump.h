// The dump's bytes of a file: --hex OFFSET[:LENGTH], and --hex-rva and --hex-va, which
// translate their address first as the address calculator does.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "dump/convert.h"
#include "image/address_conversion.h"
#include "image/file_reader.h"

namespace orv {

inline constexpr uint64_t kDefaultHexLength = 256;

struct HexRange {
  HexArgument address;
  uint64_t length = kDefaultHexLength;
};

// "OFFSET[:LENGTH]": the address as ParseHexArgument reads it with up to `max_digits`
// digits, and the length in bytes, decimal or with 0x hexadecimal, at most 2^63 - 1.
std::optional<HexRange> ParseHexRange(std::string_view text, size_t max_digits);

// Prints the bytes of `range` in the lines of `xxd -g 1`, or with `json` one object with
// the offset, the bytes as a hexadecimal string and the structure of the file map that
// holds the first byte. An RVA or a VA is translated as the calculator does, and the text
// says on `err` where it led. Fewer bytes than asked (the end of the file, or an address
// that no section holds) give kDumpTruncated, said on `err`. Returns the exit status.
int DumpBytes(FileReader& file, std::string_view display_name, AddressKind kind,
              const HexRange& range, bool json, std::ostream& out, std::ostream& err);

}  // namespace orv
