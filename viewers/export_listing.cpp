#include "export_listing.h"

#include <algorithm>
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
    {u"序号", 100},
    {u"RVA", 100},
    {u"偏移", 100},
    {u"函数名", 275},
}};

namespace {

constexpr uint32_t kNoName = UINT32_MAX;

// How many entries of `entry_size` bytes, starting at `offset`, begin inside the file,
// at most `count`.
uint64_t EntriesInFile(uint64_t file_size, uint64_t offset, uint64_t entry_size, uint64_t count) {
  if (offset >= file_size) return 0;
  return std::min(count, (file_size - offset + entry_size - 1) / entry_size);
}

// For each function index below `functions` (an ordinal entry is 16 bits, so at most
// 65,536 of them can be named), the lowest name index whose ordinal entry equals it.
// One pass over the ordinal table, which ends where the file ends: a count read from
// the file never makes the search run past it, so entries beyond the end name nothing.
std::vector<uint32_t> FirstNameOfEachFunction(FileReader& file, uint64_t ordinals, uint32_t names,
                                              uint64_t functions) {
  std::vector<uint32_t> first(static_cast<size_t>(std::min<uint64_t>(functions, 0x10000)), kNoName);
  uint64_t entries = EntriesInFile(file.Size(), ordinals, 2, names);
  std::vector<uint8_t> block(64 * 1024);
  for (uint64_t j = 0; j < entries;) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(entries - j, block.size() / 2));
    ReadZeroFilled(file, ordinals + 2 * j, block.data(), count * 2);
    for (size_t i = 0; i < count; ++i, ++j) {
      uint16_t index = LoadU16(block.data() + 2 * i);
      if (index < first.size() && first[index] == kNoName) first[index] = static_cast<uint32_t>(j);
    }
  }
  return first;
}

}  // namespace

void ListExports(FileReader& file, AddressMap& map, ExportView& view) {
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(file, dos, nt);
  const IMAGE_DATA_DIRECTORY& entry = nt.DataDirectory(kDirectoryExport);
  if (!DirectoryPresent(entry)) return;

  uint32_t directory = map.RvaToOffset(entry.VirtualAddress);
  uint8_t bytes[kExportDirectorySize];
  ReadZeroFilled(file, directory, bytes, sizeof bytes);
  const IMAGE_EXPORT_DIRECTORY e = ParseExportDirectory(bytes);

  view.SetField(ExportField::kOffset, Hex8Text(directory));
  view.SetField(ExportField::kCharacteristics, Hex8Text(e.Characteristics));
  view.SetField(ExportField::kBase, Hex8Text(e.Base));
  view.SetField(ExportField::kName, Hex8Text(e.Name));
  view.SetField(ExportField::kNameString, ReadNarrowStringAt(file, map.RvaToOffset(e.Name)));
  view.SetField(ExportField::kNumberOfFunctions, Hex8Text(e.NumberOfFunctions));
  view.SetField(ExportField::kNumberOfNames, Hex8Text(e.NumberOfNames));
  view.SetField(ExportField::kAddressOfFunctions, Hex8Text(e.AddressOfFunctions));
  view.SetField(ExportField::kAddressOfNames, Hex8Text(e.AddressOfNames));
  view.SetField(ExportField::kAddressOfNameOrdinals, Hex8Text(e.AddressOfNameOrdinals));

  uint32_t functions = map.RvaToOffset(e.AddressOfFunctions);
  // A count read from the file never walks past the end of the file.
  uint64_t rows = EntriesInFile(file.Size(), functions, 4, e.NumberOfFunctions);
  std::vector<uint32_t> first_name;
  if (rows > 0) view.ExpectRows(rows);
  // The row count comes from the header, not from a terminator: a read that fails ends
  // the rows, which would otherwise go on as zeros.
  for (uint64_t k = 0; k < rows && view.WantsMoreRows() && !file.ReadError().Failed(); ++k) {
    const uint64_t row = k;
    view.InsertRow(row, Hex4Text(e.Base + static_cast<uint32_t>(k)));
    uint8_t rva_bytes[4];
    ReadZeroFilled(file, functions + 4 * k, rva_bytes, sizeof rva_bytes);
    uint32_t rva = LoadU32(rva_bytes);
    view.SetCell(row, 1, Hex8Text(rva));
    view.SetCell(row, 2, Hex8Text(map.RvaToOffset(rva)));

    // Every row translates the ordinal table's address, as a search per row would; the
    // search itself is made once.
    uint32_t ordinals = map.RvaToOffset(e.AddressOfNameOrdinals);
    if (k == 0) first_name = FirstNameOfEachFunction(file, ordinals, e.NumberOfNames, rows);
    uint32_t j = k < first_name.size() ? first_name[static_cast<size_t>(k)] : kNoName;
    if (j == kNoName) {
      view.SetCell(row, 3, kExportedByOrdinalText);
      continue;
    }
    // Positioned afresh for every row, as a 32-bit offset: past 4 GiB it wraps.
    uint8_t name_rva[4];
    ReadZeroFilled(file, map.RvaToOffset(e.AddressOfNames) + 4 * j, name_rva, sizeof name_rva);
    char16_t name[kMaxNarrowString];
    view.SetCell(row, 3, ReadNarrowStringAt(file, map.RvaToOffset(LoadU32(name_rva)), name));
  }
}

}  // namespace orv
