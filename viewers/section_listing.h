// The rows of the section table viewer: one per section header, in file order.
#pragma once

#include <array>

#include "image/file_reader.h"
#include "report_list.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kSectionColumns;

// Walks the table from e_lfanew + 248 (+ 264 for PE32+) to the first all-zero header or
// the end of the file: name, VirtualAddress, VirtualSize, PointerToRawData, SizeOfRawData,
// Characteristics.
void ListSections(FileReader& file, ReportList& list);

}  // namespace orv
