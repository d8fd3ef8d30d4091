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

// The file offset of the import directory, or false when entry 1 is absent.
bool FindImportDirectory(ImageContext& image, FailureCount& failures, uint32_t& offset) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryImport);
  if (!entry) return false;
  offset = failures.TakeNow(image.Map().RvaToOffset(entry->VirtualAddress));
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
bool DescriptorRow(ImageContext& image, uint64_t offset, RowSink& sink, FailureCount& failures,
                   ListingResult& result) {
  IMAGE_IMPORT_DESCRIPTOR d{};
  if (!ReadDescriptor(image.File(), offset, d)) return false;
  char16_t name[kMaxNarrowString];
  const CellView dll =
      ReadNarrowStringAt(image.File(), failures.Take(image.Map().RvaToOffset(d.Name)), name);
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

ListingResult ListImportDescriptors(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;
  result.present = FindImportDirectory(image, failures, directory);
  if (result.present) {
    for (uint64_t index = 0;
         DescriptorRow(image, DescriptorOffset(directory, index), sink, failures, result);
         ++index) {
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
  ReadDescriptor(image.File(), DescriptorOffset(directory, index), d);
  // Without OriginalFirstThunk the names are read from FirstThunk, as the oldest linkers
  // meant them to be; with neither there is nothing to list.
  const uint32_t names = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
  if (names != 0) {
    const uint32_t thunks = failures.TakeNow(image.Map().RvaToOffset(names));
    ListThunkArray(image, Addressing::kRva, thunks, sink, failures, result);
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
