// The dump tool's conversions: an address of an image as the address calculator converts
// it, and a time stamp as the time stamp converter decodes it.
#pragma once

#include <ostream>
#include <string_view>

#include "image/address_conversion.h"
#include "image/file_reader.h"

namespace orv {

inline constexpr int kDumpFormatError = 4;  // a stamp with a character that is no digit

// Reads `text` as the calculator reads a typed address and prints the VA, RVA, file
// offset and location in the image read through `file`, with its header's image base
// (0 when the header checks fail). Each failed translation writes the out-of-range
// notice to `err` as it happens. Returns the exit status for this file.
int ConvertInImage(FileReader& file, std::string_view display_name, AddressKind kind,
                   std::string_view text, bool json, std::ostream& out, std::ostream& err);

// Decodes `text` as the converter decodes a typed stamp and prints it with its UTC date
// and time; a text that is not hexadecimal gets the format error on `err` and nothing
// on `out`. Returns the exit status.
int DecodeStamp(std::string_view text, bool json, std::ostream& out, std::ostream& err);

}  // namespace orv
