#include "listings/import_listing.h"

#include <algorithm>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 6> kImportDescriptorColumns = {{
    {u"DllName", 100},
    {u"OriginalFirstThunk", 100},
    {u"TimeDateStamp", 100},
    {u"ForwarderChain", 100},
    {u"Name", 75},
    {u"FirstThunk", 75},
}};

const std::array<ColumnSpec, 5> kImportThunkColumns = {{
    {u"Thunk RVA", 90},
    {u"Thunk Offset", 90},
    {u"Thunk Value", 90},
    {u"Hint", 90},
    {u"Function", 190},
}};

namespace {

// The file offset of the import directory, or false when entry 1 is absent; `format`
// is the layout that decides the size of a thunk.
bool FindImportDirectory(FileReader& file, AddressMap& map, FailureCount& failures,
                         uint32_t& offset, ImageFormat& format) {
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(file, dos, nt);
  format = nt.format;
  const IMAGE_DATA_DIRECTORY& entry = nt.DataDirectory(kDirectoryImport);
  if (!DirectoryPresent(entry)) return false;
  offset = failures.TakeNow(map.RvaToOffset(entry.VirtualAddress));
  return true;
}

// A PE32 thunk is 4 bytes with the ordinal flag in bit 31; a PE32+ thunk is 8 bytes with
// it in bit 63. Either way bits 30-0 hold the ordinal or the hint/name entry's RVA.
struct ThunkLayout {
  uint32_t size;
  uint64_t ordinal_flag;
  bool wide_value;  // the value shows 16 digits
};

ThunkLayout ThunkLayoutOf(ImageFormat format) {
  if (format == ImageFormat::kPe32Plus) return {8, kOrdinalFlag64, true};
  return {4, kOrdinalFlag32, false};
}

// The descriptor at `offset`; false when its 20 bytes are all zero.
bool ReadDescriptor(FileReader& file, uint64_t offset, IMAGE_IMPORT_DESCRIPTOR& descriptor) {
  uint8_t bytes[kImportDescriptorSize];
  ReadZeroFilled(file, offset, bytes, sizeof bytes);
  descriptor = ParseImportDescriptor(bytes);
  return std::any_of(bytes, bytes + sizeof bytes, [](uint8_t b) { return b != 0; });
}

// The row of the descriptor at `offset`; false, and no row, when it is all zero or the
// sink refuses the row.
bool DescriptorRow(FileReader& file, AddressMap& map, uint64_t offset, RowSink& sink,
                   FailureCount& failures, ListingResult& result) {
  IMAGE_IMPORT_DESCRIPTOR d{};
  if (!ReadDescriptor(file, offset, d)) return false;
  char16_t name[kMaxNarrowString];
  const CellView dll = ReadNarrowStringAt(file, failures.Take(map.RvaToOffset(d.Name)), name);
  const HexText original = Hex8Text(d.OriginalFirstThunk), stamp = Hex8Text(d.TimeDateStamp),
                forwarder = Hex8Text(d.ForwarderChain), name_rva = Hex8Text(d.Name),
                first = Hex8Text(d.FirstThunk);
  return failures.Emit(
      sink, std::array<CellView, 6>{dll, original, stamp, forwarder, name_rva, first}, result);
}

uint64_t DescriptorOffset(uint32_t directory, uint64_t index) {
  return directory + uint64_t{kImportDescriptorSize} * index;
}

}  // namespace

ListingResult ListImportDescriptors(FileReader& file, AddressMap& map, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  ImageFormat format = ImageFormat::kPe32;
  result.present = FindImportDirectory(file, map, failures, directory, format);
  if (result.present) {
    for (uint64_t index = 0;
         DescriptorRow(file, map, DescriptorOffset(directory, index), sink, failures, result);
         ++index) {
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

ListingResult ListImportDescriptor(FileReader& file, AddressMap& map, uint64_t index,
                                   RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  ImageFormat format = ImageFormat::kPe32;
  result.present = FindImportDirectory(file, map, failures, directory, format);
  if (result.present) {
    DescriptorRow(file, map, DescriptorOffset(directory, index), sink, failures, result);
  }
  result.failed_translations = failures.Total();
  return result;
}

ListingResult ListImportThunks(FileReader& file, AddressMap& map, uint64_t index, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  ImageFormat format = ImageFormat::kPe32;
  result.present = FindImportDirectory(file, map, failures, directory, format);
  if (!result.present) return result;
  const ThunkLayout layout = ThunkLayoutOf(format);
  IMAGE_IMPORT_DESCRIPTOR d{};
  ReadDescriptor(file, DescriptorOffset(directory, index), d);
  // FirstThunk is never followed, not even when OriginalFirstThunk is zero.
  uint64_t thunk = failures.TakeNow(map.RvaToOffset(d.OriginalFirstThunk));
  for (;; thunk += layout.size) {
    uint8_t bytes[8];
    ReadZeroFilled(file, thunk, bytes, layout.size);
    const uint64_t value = layout.size == 8 ? LoadU64(bytes) : LoadU32(bytes);
    if (value == 0) break;
    const auto offset = static_cast<uint32_t>(thunk);
    const HexText rva = Hex8Text(failures.Take(map.OffsetToRva(offset)));
    const HexText offset_text = Hex8Text(offset);
    const HexText value_text =
        layout.wide_value ? Hex16Text(value) : Hex8Text(static_cast<uint32_t>(value));
    const uint32_t low_bits = static_cast<uint32_t>(value) & ~kOrdinalFlag32;
    std::array<CellView, 5> cells = {rva, offset_text, value_text, {}, {}};
    char16_t name[kMaxNarrowString];
    HexText hint_or_ordinal = Hex4Text(low_bits);
    if (value & layout.ordinal_flag) {
      cells[3] = kOrdinalHintText;
      cells[4] = hint_or_ordinal;
    } else {
      const uint32_t entry = failures.Take(map.RvaToOffset(low_bits));
      uint8_t hint[2];
      ReadZeroFilled(file, entry, hint, sizeof hint);
      hint_or_ordinal = Hex4Text(LoadU16(hint));
      cells[3] = hint_or_ordinal;
      // The name's offset is a 32-bit file offset like any other: past 4 GiB it wraps.
      cells[4] = ReadNarrowStringAt(file, static_cast<uint32_t>(entry + 2), name);
    }
    if (!failures.Emit(sink, cells, result)) break;
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
