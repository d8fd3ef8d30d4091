#include "listings/export_listing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"

namespace orv {

const std::array<ExportFieldInfo, kExportFieldCount> kExportFields = {{
    {ExportField::kOffset, "Offset", u"输出表偏移"},
    {ExportField::kCharacteristics, "Characteristics", u"特征值"},
    {ExportField::kBase, "Base", u"基址"},
    {ExportField::kName, "Name", u"名称"},
    {ExportField::kNameString, "NameString", u"名称字串"},
    {ExportField::kNumberOfFunctions, "NumberOfFunctions", u"函数数量"},
    {ExportField::kNumberOfNames, "NumberOfNames", u"函数名数量"},
    {ExportField::kAddressOfFunctions, "AddressOfFunctions", u"函数地址"},
    {ExportField::kAddressOfNames, "AddressOfNames", u"函数名称地址"},
    {ExportField::kAddressOfNameOrdinals, "AddressOfNameOrdinals", u"函数名序号地址"},
}};

const std::array<ColumnSpec, 4> kExportColumns = {{
    {u"序号", 100, 8},
    {u"RVA", 100, 8},
    {u"偏移", 100, 8},
    {u"函数名", 275, 0},
}};

namespace {

constexpr uint32_t kNoName = UINT32_MAX;

// How many entries of `entry_size` bytes, at most `count`, of the array at `rva` begin in
// bytes that the file holds for the image: an array never runs past the file, nor past its
// section's raw data.
uint64_t EntriesInFile(MappedReader& mapped, uint32_t rva, uint64_t entry_size, uint64_t count) {
  const uint64_t held = mapped.FileBacked(rva, count * entry_size);
  return std::min(count, (held + entry_size - 1) / entry_size);
}

struct FirstNames {
  std::vector<uint32_t> of_function;  // a name index, or kNoName
  bool cut = false;                   // the budget ended the search
};

// For each function index below `functions` (an ordinal entry is 16 bits, so at most
// 65,536 of them can be named), the lowest name index whose ordinal entry equals it.
// One pass over the ordinal table, which ends where the file ends, once every function
// has its name, or at the budget: a count read from the file never makes the search run
// past the file, nor read more than the budget, so entries beyond name nothing.
FirstNames FirstNameOfEachFunction(MappedReader& mapped, uint32_t ordinals, uint32_t names,
                                   uint64_t functions) {
  FirstNames first;
  first.of_function.assign(static_cast<size_t>(std::min<uint64_t>(functions, 0x10000)), kNoName);
  size_t unnamed = first.of_function.size();
  const uint64_t entries = EntriesInFile(mapped, ordinals, 2, names);
  const uint64_t searched = std::min(entries, kNameSearchBudget);
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(2 * searched, 64 * 1024)));
  uint64_t j = 0;
  while (j < searched && unnamed > 0) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(searched - j, block.size() / 2));
    ReadZeroFilled(mapped, ordinals + 2 * j, block.data(), count * 2);
    for (size_t i = 0; i < count; ++i, ++j) {
      uint16_t index = LoadU16(block.data() + 2 * i);
      if (index < first.of_function.size() && first.of_function[index] == kNoName) {
        first.of_function[index] = static_cast<uint32_t>(j);
        --unnamed;
      }
    }
  }
  first.cut = unnamed > 0 && j < entries;
  return first;
}

// An entry of the export address table that points into the export directory's own range
// names another module's function instead of code. An entry of 0 is a gap in the
// ordinals, never a forwarder.
bool IsForwarder(const IMAGE_DATA_DIRECTORY& directory, uint32_t rva) {
  return rva != 0 && rva >= directory.VirtualAddress &&
         rva < uint64_t{directory.VirtualAddress} + directory.Size;
}

}  // namespace

std::u16string NameSearchCutText() {
  const std::string count = std::to_string(kNameSearchBudget);
  return u"函数名过多，只在前 " + std::u16string(count.begin(), count.end()) + u" 项中查找函数名";
}

ListingResult ListExports(ImageContext& image, ExportSink& sink) {
  ListingResult result;
  const std::optional<IMAGE_DATA_DIRECTORY> found = image.Directory(kDirectoryExport);
  result.present = found.has_value();
  if (!found) return result;
  const IMAGE_DATA_DIRECTORY& entry = *found;
  FileReader& file = image.File();
  MappedReader& mapped = image.Mapped();
  AddressMap& map = image.Map();

  // Every table is read where the loader maps it; the offsets shown are the translations'.
  FailureCount failures;
  const uint32_t directory = failures.TakeNow(map.RvaToOffset(entry.VirtualAddress));
  uint8_t bytes[kExportDirectorySize];
  ReadZeroFilled(mapped, entry.VirtualAddress, bytes, sizeof bytes);
  const IMAGE_EXPORT_DIRECTORY e = ParseExportDirectory(bytes);

  sink.Field(ExportField::kOffset, Hex8Text(directory));
  sink.Field(ExportField::kCharacteristics, Hex8Text(e.Characteristics));
  sink.Field(ExportField::kBase, Hex8Text(e.Base));
  sink.Field(ExportField::kName, Hex8Text(e.Name));
  char16_t module_name[kMaxNarrowString];
  failures.TakeNow(map.RvaToOffset(e.Name));
  sink.Field(ExportField::kNameString, ReadNarrowStringAt(mapped, e.Name, module_name));
  sink.Field(ExportField::kNumberOfFunctions, Hex8Text(e.NumberOfFunctions));
  sink.Field(ExportField::kNumberOfNames, Hex8Text(e.NumberOfNames));
  sink.Field(ExportField::kAddressOfFunctions, Hex8Text(e.AddressOfFunctions));
  sink.Field(ExportField::kAddressOfNames, Hex8Text(e.AddressOfNames));
  sink.Field(ExportField::kAddressOfNameOrdinals, Hex8Text(e.AddressOfNameOrdinals));

  failures.TakeNow(map.RvaToOffset(e.AddressOfFunctions));
  // A count read from the file never walks past the raw data that holds the table.
  const uint64_t rows = EntriesInFile(mapped, e.AddressOfFunctions, 4, e.NumberOfFunctions);
  FirstNames first_name;
  if (rows > 0) sink.ExpectRows(rows);
  // The row count comes from the header, not from a terminator: a read that fails ends
  // the rows, which would otherwise go on as zeros.
  for (uint64_t k = 0; k < rows && !file.ReadError().Failed(); ++k) {
    const HexText ordinal = Hex4Text(e.Base + static_cast<uint32_t>(k));
    uint8_t rva_bytes[4];
    ReadZeroFilled(mapped, e.AddressOfFunctions + 4 * k, rva_bytes, sizeof rva_bytes);
    const uint32_t rva = LoadU32(rva_bytes);
    const HexText rva_text = Hex8Text(rva);
    const uint32_t function_offset = failures.Take(map.RvaToOffset(rva));
    const HexText offset = Hex8Text(function_offset);

    // Every row translates the ordinal table's address, as a search per row would; the
    // search itself is made once.
    failures.Take(map.RvaToOffset(e.AddressOfNameOrdinals));
    // Only the rows that the sink may take need their names.
    if (k == 0) {
      first_name = FirstNameOfEachFunction(mapped, e.AddressOfNameOrdinals, e.NumberOfNames,
                                           std::min(rows, sink.RowsLeft()));
      result.names_cut = first_name.cut;
    }
    const std::vector<uint32_t>& names = first_name.of_function;
    const uint32_t j = k < names.size() ? names[static_cast<size_t>(k)] : kNoName;
    std::array<CellView, kExportRowCells> cells = {
        ordinal, rva_text, offset, kExportedByOrdinalText, {}};
    char16_t name[kMaxNarrowString];
    if (j != kNoName) {
      // Each entry is read at its own RVA, which is 32-bit: past 4 GiB it wraps.
      uint8_t name_rva[4];
      failures.Take(map.RvaToOffset(e.AddressOfNames));
      ReadZeroFilled(mapped, static_cast<uint32_t>(e.AddressOfNames + 4 * j), name_rva,
                     sizeof name_rva);
      failures.Take(map.RvaToOffset(LoadU32(name_rva)));
      cells[3] = ReadNarrowStringAt(mapped, LoadU32(name_rva), name);
    }
    size_t count = kExportColumns.size();
    char16_t target[kMaxNarrowString];
    std::u16string forwarded;
    if (IsForwarder(entry, rva)) {
      // The forwarder string lies where the RVA points, at the offset shown beside it.
      cells[kExportTargetCell] = ReadNarrowStringAt(mapped, rva, target);
      forwarded.assign(cells[3]);
      forwarded += kForwarderArrow;
      forwarded += cells[kExportTargetCell];
      cells[3] = forwarded;
      count = kExportRowCells;
    }
    if (!failures.Emit(sink, cells.data(), count, result)) break;
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
