// The sixteen header values that the main window shows, with the two signature checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "file_reader.h"
#include "pe_format.h"

namespace orv {

enum class SignatureCheck { kOk, kNoMz, kNoPe };

struct HeaderField {
  const char* key;        // the PE/COFF field name
  const char16_t* label;  // the main window's label
};
// In the order in which the values are set; the i-th fills the main window's value
// field 1001 + i.
extern const std::array<HeaderField, 16> kHeaderFields;

// The position of BaseOfData among the fields: PE32+ has no such field.
inline constexpr size_t kBaseOfDataField = 4;

struct HeaderSummary {
  SignatureCheck check = SignatureCheck::kNoMz;
  bool pe32_plus = false;
  // Filled only when check is kOk. ImageBase has 16 digits for PE32+, and BaseOfData is
  // empty there.
  std::array<std::u16string, 16> texts;
  uint64_t image_base = 0;
  uint32_t time_stamp = 0;

  // False for the one field that the image's layout does not have.
  bool HasField(size_t index) const { return !(pe32_plus && index == kBaseOfDataField); }
};

// Reads the DOS header, tests "MZ", reads the NT header block, tests "PE\0\0", and
// formats the sixteen values at the positions of the layout that Magic chooses.
HeaderSummary ReadHeaderSummary(FileReader& file);
// The same of headers already read.
HeaderSummary SummarizeHeaders(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt);

}  // namespace orv
