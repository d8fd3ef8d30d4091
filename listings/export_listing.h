// The export table viewer's ten fields and its rows, one per export address table entry.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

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
// A forwarder's row has a fifth cell, beyond the columns: the forwarder string, the
// target ("NTDLL.RtlAcquireSRWLockExclusive", "NTDLL.#12"), cut at 255 characters. Its
// 函数名 cell reads "Name -> Target" ("序号导出 -> Target" for one without a name). Every
// other row has the four cells of the columns.
inline constexpr size_t kExportTargetCell = 4;
inline constexpr size_t kExportRowCells = 5;
inline constexpr char16_t kForwarderArrow[] = u" -> ";

// Takes the ten fields, in fill order, before the rows.
class ExportSink : public RowSink {
 public:
  virtual void Field(ExportField field, CellView text) = 0;
};

// The most ordinal entries that the name search reads: four times as many as there are
// 16-bit ordinals, so that a table that names every function, a few times over, is read to
// its end. A NumberOfNames of 0xFFFFFFFF would otherwise have it read 8 GiB.
inline constexpr uint64_t kNameSearchBudget = 4 * 0x10000;
// The notice of a name search that ended there: "函数名过多，只在前 262144 项中查找函数名".
std::u16string NameSearchCutText();

// Fields and rows of data directory entry 0; nothing at all, and not present, when it
// is absent. The rows stop at the last export address table entry that lies in the file,
// and the name of each row is that of the lowest name index whose ordinal entry equals
// the row, looked for among the first kNameSearchBudget entries of the ordinal table and for
// the rows that the sink takes only (`names_cut` when that left one unnamed before the
// table's end). An entry whose RVA lies inside the directory's range (RVA <= it < RVA + Size)
// is a forwarder, whose row has the target as its fifth cell.
ListingResult ListExports(ImageContext& image, ExportSink& sink);
inline constexpr TableFacts kExportTable = {
    "exports", TableShape::kExports, ColumnsOf(kExportColumns), {}, kDirectoryExport};

}  // namespace orv
