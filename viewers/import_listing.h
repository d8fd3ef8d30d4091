// The rows of the import table viewer: the descriptors (upper list) and the thunks of
// one descriptor (lower list).
#pragma once

#include <array>
#include <cstdint>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "report_list.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kImportDescriptorColumns;
extern const std::array<ColumnSpec, 5> kImportThunkColumns;
// The Thunk Value column of a PE32+ image, wide enough for its 16 digits.
inline constexpr int kThunkValueColumn = 2;
inline constexpr int kWideThunkValueWidth = 125;

// One row per IMAGE_IMPORT_DESCRIPTOR of data directory entry 1, up to an all-zero one.
void ListImportDescriptors(FileReader& file, AddressMap& map, ReportList& upper);

// Empties `lower` and lists the thunks of descriptor `row` (OriginalFirstThunk), up to a
// zero thunk. Leaves `lower` as it is when there is no import directory.
void ListImportThunks(FileReader& file, AddressMap& map, uint64_t row, ReportList& lower);

}  // namespace orv
