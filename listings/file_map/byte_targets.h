// The bytes behind a row of another table, at which the hex view opens with that
// structure selected: a section's raw data, an import descriptor and its thunk array, an
// export's entry of the export address table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image_context.h"

namespace orv {

struct ByteTarget {
  uint64_t offset = 0;
  uint64_t length = 0;  // within the file
  std::u16string name;  // what the hex view calls the selection
};

// Each gives nothing when the row's structure does not lie in the file: no such row, a
// directory that no section holds, or bytes wholly past the end.
// Row `row` of the section table: its raw data, as the loader reads it.
std::optional<ByteTarget> SectionBytes(ImageContext& image, uint64_t row);
// Row `row` of the import table: its 20-byte descriptor.
std::optional<ByteTarget> ImportDescriptorBytes(ImageContext& image, uint64_t row);
// The thunk array that a click on that row lists (OriginalFirstThunk, else FirstThunk),
// its zero thunk included.
std::optional<ByteTarget> ImportThunkArrayBytes(ImageContext& image, uint64_t row);
// Row `row` of the export table: its entry of AddressOfFunctions.
std::optional<ByteTarget> ExportAddressBytes(ImageContext& image, uint64_t row);

}  // namespace orv
