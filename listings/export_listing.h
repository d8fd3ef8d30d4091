// The export table viewer's ten fields and its rows, one per export address table entry.
#pragma once

#include <array>
#include <string_view>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "listings/row_sink.h"

namespace orv {

// In the order in which they are filled.
enum class ExportField {
  kOffset,
  kCharacteristics,
  kBase,
  kName,
  kNameString,
  kNumberOfFunctions,
  kNumberOfNames,
  kAddressOfFunctions,
  kAddressOfNames,
  kAddressOfNameOrdinals,
};
inline constexpr int kExportFieldCount = 10;

struct ExportFieldInfo {
  ExportField field;
  const char* key;        // the dump tool's JSON key
  const char16_t* label;  // the window's label
};
extern const std::array<ExportFieldInfo, kExportFieldCount> kExportFields;  // fill order

extern const std::array<ColumnSpec, 4> kExportColumns;

// Takes the ten fields, in fill order, before the rows.
class ExportSink : public RowSink {
 public:
  virtual void Field(ExportField field, CellView text) = 0;
};

// Fields and rows of data directory entry 0; nothing at all, and not present, when it
// is absent. The rows stop at the last export address table entry that lies in the file,
// and the name of each row is that of the lowest name index whose ordinal entry equals
// the row.
ListingResult ListExports(FileReader& file, AddressMap& map, ExportSink& sink);

}  // namespace orv
