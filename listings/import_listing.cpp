#include "listings/import_listing.h"

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/thunk_listing.h"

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

// The descriptor at `offset`; false when its 20 bytes are all zero.
bool ReadDescriptor(FileReader& file, uint64_t offset, IMAGE_IMPORT_DESCRIPTOR& descriptor) {
  uint8_t bytes[kImportDescriptorSize];
  const bool any = ReadDescriptorBytes(file, offset, bytes, sizeof bytes);
  descriptor = ParseImportDescriptor(bytes);
  return any;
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
  IMAGE_IMPORT_DESCRIPTOR d{};
  ReadDescriptor(file, DescriptorOffset(directory, index), d);
  // Without OriginalFirstThunk the names are read from FirstThunk, as the oldest linkers
  // meant them to be; with neither there is nothing to list.
  const uint32_t names = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
  if (names != 0) {
    const uint32_t thunks = failures.TakeNow(map.RvaToOffset(names));
    ListThunkArray(file, map, format, Addressing::kRva, thunks, sink, failures, result);
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
