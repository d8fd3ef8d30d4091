// The dump tool's conversions: an address of an image as the address calculator converts
// it, and a time stamp as the time stamp converter decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/exit_status.h"
#include "image/address_conversion.h"
#include "image/file_reader.h"
#include "image/image_context.h"

namespace orv {

// A value of a conversion option as the command line reads it: 1 to `max_digits`
// hexadecimal digits of either case, after an optional 0x or 0X. The windows keep their
// own, more lenient rules.
struct HexArgument {
  uint64_t value = 0;
  size_t digits = 0;  // as typed, leading zeros too
  std::string text;   // as typed
};
std::optional<HexArgument> ParseHexArgument(std::string_view text, size_t max_digits);

// The digits a PE32 image's VA, an RVA, an offset and a stamp may have; a PE32+ image's
// VA may have twice as many.
inline constexpr size_t kHexDigits = 8;

// "--va TEXT: 数据格式错误！(WHY)": what the dump says of a value it refuses.
std::string ValueError(std::string_view option, std::string_view text, std::string_view why);

// What the dump says of a value that the command line refuses: "--rva 1050h: 数据格式
// 错误！(…)", with the number of digits allowed.
std::string HexArgumentError(std::string_view option, std::string_view text, size_t max_digits,
                             std::string_view whose = {});

// What the image refuses as a VA given to `option` ("--va"): more than eight digits for a
// PE32 image, or for a PE32+ image a VA whose RVA does not fit in 32 bits; nothing when
// it takes it.
std::optional<std::string> VaRefusal(ImageContext& image, std::string_view option,
                                     const HexArgument& address);

// Says `message`, a value that this image refuses, on `err` and, in JSON, as the file's
// error line. Returns kDumpFormatError, or kDumpWriteError once `out` has failed.
int RefuseValue(std::u16string_view name, const std::string& message, bool json, std::ostream& out,
                std::ostream& err);

// Prints the VA, RVA, file offset and location of `address` in the image read through
// `file`, as the calculator converts it, with its header's image base (0 when the header
// checks fail). Each failed translation writes the out-of-range notice to `err` as it
// happens. A VA of more than eight digits is refused, with status kDumpFormatError and
// an error line in JSON, unless the image is PE32+. Returns the exit status for this file.
int ConvertInImage(FileReader& file, std::string_view display_name, AddressKind kind,
                   const HexArgument& address, bool json, std::ostream& out, std::ostream& err);

// Prints `stamp` with its UTC date and time, as the time stamp converter decodes it.
// Returns the exit status.
int DecodeStamp(uint32_t stamp, bool json, std::ostream& out);

}  // namespace orv
