#include "import_listing.h"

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
bool FindImportDirectory(FileReader& file, AddressMap& map, uint32_t& offset, ImageFormat& format) {
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(file, dos, nt);
  format = nt.format;
  const IMAGE_DATA_DIRECTORY& entry = nt.DataDirectory(kDirectoryImport);
  if (!DirectoryPresent(entry)) return false;
  offset = map.RvaToOffset(entry.VirtualAddress);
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

}  // namespace

void ListImportDescriptors(FileReader& file, AddressMap& map, ReportList& upper) {
  uint32_t directory = 0;
  ImageFormat format = ImageFormat::kPe32;
  if (!FindImportDirectory(file, map, directory, format)) return;
  IMAGE_IMPORT_DESCRIPTOR d{};
  for (uint64_t row = 0; upper.WantsMoreRows(); ++row) {
    if (!ReadDescriptor(file, directory + uint64_t{kImportDescriptorSize} * row, d)) return;
    char16_t name[kMaxNarrowString];
    upper.InsertRow(row, ReadNarrowStringAt(file, map.RvaToOffset(d.Name), name));
    upper.SetCell(row, 1, Hex8Text(d.OriginalFirstThunk));
    upper.SetCell(row, 2, Hex8Text(d.TimeDateStamp));
    upper.SetCell(row, 3, Hex8Text(d.ForwarderChain));
    upper.SetCell(row, 4, Hex8Text(d.Name));
    upper.SetCell(row, 5, Hex8Text(d.FirstThunk));
  }
}

void ListImportThunks(FileReader& file, AddressMap& map, uint64_t row, ReportList& lower) {
  uint32_t directory = 0;
  ImageFormat format = ImageFormat::kPe32;
  if (!FindImportDirectory(file, map, directory, format)) return;
  const ThunkLayout layout = ThunkLayoutOf(format);
  IMAGE_IMPORT_DESCRIPTOR d{};
  ReadDescriptor(file, directory + uint64_t{kImportDescriptorSize} * row, d);
  // FirstThunk is never followed, not even when OriginalFirstThunk is zero.
  uint64_t thunk = map.RvaToOffset(d.OriginalFirstThunk);
  lower.DeleteAllRows();
  for (uint64_t k = 0; lower.WantsMoreRows(); ++k, thunk += layout.size) {
    uint8_t bytes[8];
    ReadZeroFilled(file, thunk, bytes, layout.size);
    const uint64_t value = layout.size == 8 ? LoadU64(bytes) : LoadU32(bytes);
    if (value == 0) return;
    uint32_t offset = static_cast<uint32_t>(thunk);
    lower.InsertRow(k, Hex8Text(map.OffsetToRva(offset)));
    lower.SetCell(k, 1, Hex8Text(offset));
    if (layout.wide_value) {
      lower.SetCell(k, 2, Hex16Text(value));
    } else {
      lower.SetCell(k, 2, Hex8Text(static_cast<uint32_t>(value)));
    }
    const uint32_t low_bits = static_cast<uint32_t>(value) & ~kOrdinalFlag32;
    if (value & layout.ordinal_flag) {
      lower.SetCell(k, 3, kOrdinalHintText);
      lower.SetCell(k, 4, Hex4Text(low_bits));
    } else {
      uint32_t entry = map.RvaToOffset(low_bits);
      uint8_t hint[2];
      ReadZeroFilled(file, entry, hint, sizeof hint);
      lower.SetCell(k, 3, Hex4Text(LoadU16(hint)));
      // The name's offset is a 32-bit file offset like any other: past 4 GiB it wraps.
      char16_t name[kMaxNarrowString];
      lower.SetCell(k, 4, ReadNarrowStringAt(file, static_cast<uint32_t>(entry + 2), name));
    }
  }
}

}  // namespace orv
