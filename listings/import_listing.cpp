#include "listings/import_listing.h"

#include <optional>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/thunk_listing.h"

namespace orv {

const std::array<ColumnSpec, 6> kImportDescriptorColumns = {{
    {u"DllName", 100, 20},
    {u"OriginalFirstThunk", 100, 8},
    {u"TimeDateStamp", 100, 8},
    {u"ForwarderChain", 100, 8},
    {u"Name", 75, 8},
    {u"FirstThunk", 75, 8},
}};

const std::array<ColumnSpec, 5> kImportThunkColumns = {{
    {u"Thunk RVA", 90, 8},
    {u"Thunk Offset", 90, 8},
    {u"Thunk Value", 90, 8},
    {u"Hint", 90, 4},
    {u"Function", 190, 0},
}};

namespace {

// The RVA of the import directory, or false when entry 1 is absent. A directory that no
// section's raw data holds counts as a failed translation, and reads what the loader
// maps there: zeros, or nothing.
bool FindImportDirectory(ImageContext& image, FailureCount& failures, uint32_t& rva) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryImport);
  if (!entry) return false;
  failures.TakeNow(image.Map().RvaToOffset(entry->VirtualAddress));
  rva = entry->VirtualAddress;
  return true;
}

// The descriptor at `rva`; false when its 20 bytes are all zero, or nothing maps them.
bool ReadDescriptor(ImageContext& image, uint64_t rva, IMAGE_IMPORT_DESCRIPTOR& descriptor) {
  uint8_t bytes[kImportDescriptorSize] = {};
  const bool any = rva <= UINT32_MAX &&
                   ReadDescriptorBytes(image, static_cast<uint32_t>(rva), bytes, sizeof bytes);
  descriptor = ParseImportDescriptor(bytes);
  return any;
}

// The row of the descriptor at `rva`; false, and no row, when it is all zero or the sink
// refuses the row.
bool DescriptorRow(ImageContext& image, uint64_t rva, RowSink& sink, FailureCount& failures,
                   ListingResult& result) {
  IMAGE_IMPORT_DESCRIPTOR d{};
  if (!ReadDescriptor(image, rva, d)) return false;
  char16_t name[kMaxNarrowString];
  failures.Take(image.Map().RvaToOffset(d.Name));
  const CellView dll = ReadNarrowStringAt(image.Mapped(), d.Name, name);
  const HexText original = Hex8Text(d.OriginalFirstThunk), stamp = Hex8Text(d.TimeDateStamp),
                forwarder = Hex8Text(d.ForwarderChain), name_rva = Hex8Text(d.Name),
                first = Hex8Text(d.FirstThunk);
  return failures.Emit(
      sink, std::array<CellView, 6>{dll, original, stamp, forwarder, name_rva, first}, result);
}

// Each descriptor is translated on its own: a table that runs out of its section's raw
// data reads on where the image does. Past 2^32 nothing is mapped.
uint64_t DescriptorRva(uint32_t directory, uint64_t index) {
  return directory + uint64_t{kImportDescriptorSize} * index;
}

}  // namespace

ListingResult ListImportDescriptors(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  result.present = FindImportDirectory(image, failures, directory);
  if (result.present) {
    for (uint64_t index = 0;
         DescriptorRow(image, DescriptorRva(directory, index), sink, failures, result); ++index) {
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

ListingResult ListImportThunks(ImageContext& image, uint64_t index, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  result.present = FindImportDirectory(image, failures, directory);
  if (!result.present) return result;
  IMAGE_IMPORT_DESCRIPTOR d{};
  ReadDescriptor(image, DescriptorRva(directory, index), d);
  // Without OriginalFirstThunk the names are read from FirstThunk, as the oldest linkers
  // meant them to be; with neither there is nothing to list.
  const uint32_t names = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
  if (names != 0) {
    failures.TakeNow(image.Map().RvaToOffset(names));
    ListThunkArray(image, Addressing::kRva, names, sink, failures, result);
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
