// The sixteen header values that the main window shows, with the two signature checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "file_reader.h"

namespace orv {

enum class SignatureCheck { kOk, kNoMz, kNoPe };

struct HeaderField {
  const char* key;        // the PE/COFF field name
  const char16_t* label;  // the main window's label
};
// In the order in which the values are set; the i-th fills the main window's value
// field 1001 + i.
extern const std::array<HeaderField, 16> kHeaderFields;

struct HeaderSummary {
  SignatureCheck check = SignatureCheck::kNoMz;
  std::array<std::u16string, 16> texts;  // filled only when check is kOk
  uint32_t image_base = 0;
  uint32_t time_stamp = 0;
};

// Reads the DOS header, tests "MZ", reads the NT header block, tests "PE\0\0", and
// formats the sixteen values. Fields are taken at the PE32 positions whatever Magic says.
HeaderSummary ReadHeaderSummary(FileReader& file);

}  // namespace orv
