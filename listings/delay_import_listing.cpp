#include "listings/delay_import_listing.h"

#include <optional>
#include <string>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/thunk_listing.h"

namespace orv {

const std::array<ColumnSpec, 9> kDelayImportDescriptorColumns = {{
    {u"DllName", 100, 20},
    {u"Attributes", 70, 8},
    {u"DllNameRVA", 80, 8},
    {u"ModuleHandleRVA", 105, 8},
    {u"ImportAddressTableRVA", 140, 8},
    {u"ImportNameTableRVA", 125, 8},
    {u"BoundImportAddressTableRVA", 170, 8},
    {u"UnloadInformationTableRVA", 165, 8},
    {u"TimeDateStamp", 100, 8},
}};

namespace {

// What a descriptor row looks like: its own columns, or the import viewer's.
enum class Shape { kDelayColumns, kImportColumns };

// One listing of the delay-load directory: where it lies, and what the listing found.
struct DelayListing {
  ListingResult result;
  FailureCount failures;
  uint32_t directory = 0;  // its RVA

  explicit DelayListing(ImageContext& image) {
    const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryDelayImport);
    result.present = entry.has_value();
    // The directory entry itself is an RVA, whatever its descriptors hold. One that no
    // raw data holds counts as a failure, and reads what the loader maps there.
    if (!entry) return;
    failures.TakeNow(image.Map().RvaToOffset(entry->VirtualAddress));
    directory = entry->VirtualAddress;
  }
  ListingResult Done() {
    result.failed_translations = failures.Total();
    return result;
  }
};

// Each descriptor is translated on its own, as the loader sees the table; past 2^32
// nothing is mapped.
uint64_t DescriptorRva(uint32_t directory, uint64_t index) {
  return directory + uint64_t{kDelayImportDescriptorSize} * index;
}

// The descriptor at `rva`; false when its 32 bytes are all zero, or nothing maps them.
bool ReadDescriptor(ImageContext& image, uint64_t rva, IMAGE_DELAY_IMPORT_DESCRIPTOR& d) {
  uint8_t bytes[kDelayImportDescriptorSize] = {};
  const bool any = rva <= UINT32_MAX &&
                   ReadDescriptorBytes(image, static_cast<uint32_t>(rva), bytes, sizeof bytes);
  d = ParseDelayImportDescriptor(bytes);
  return any;
}

Addressing AddressingOf(const IMAGE_DELAY_IMPORT_DESCRIPTOR& d) {
  // One bit settles how the descriptor's addresses are translated: Attributes 1 or 3 gives kRva, 0
  // or 2 gives kVa.
  return (d.Attributes & kDelayAttributeRva) != 0 ? Addressing::kRva : Addressing::kVa;
}

// The row of the descriptor at `rva`; false, and no row, when it is all zero or the sink
// refuses the row.
bool DescriptorRow(ImageContext& image, uint64_t rva, Shape shape, RowSink& sink,
                   FailureCount& failures, ListingResult& result) {
  IMAGE_DELAY_IMPORT_DESCRIPTOR d{};
  if (!ReadDescriptor(image, rva, d)) return false;
  char16_t buffer[kMaxNarrowString];
  failures.Take(AddressToOffset(image.Map(), AddressingOf(d), d.DllNameRVA));
  const Translated<uint32_t> name_at = AddressToRva(image.Map(), AddressingOf(d), d.DllNameRVA);
  const CellView name =
      name_at.found ? ReadNarrowStringAt(image.Mapped(), name_at.value, buffer) : CellView();
  const HexText attributes = Hex8Text(d.Attributes), name_rva = Hex8Text(d.DllNameRVA),
                module = Hex8Text(d.ModuleHandleRVA), iat = Hex8Text(d.ImportAddressTableRVA),
                int_rva = Hex8Text(d.ImportNameTableRVA),
                bound = Hex8Text(d.BoundImportAddressTableRVA),
                unload = Hex8Text(d.UnloadInformationTableRVA), stamp = Hex8Text(d.TimeDateStamp);
  if (shape == Shape::kImportColumns) {
    const std::u16string marked = std::u16string(name) + kDelayLoadMarkText;
    return failures.Emit(sink, std::array<CellView, 6>{marked, int_rva, stamp, {}, name_rva, iat},
                         result);
  }
  return failures.Emit(sink,
                       std::array<CellView, 9>{name, attributes, name_rva, module, iat, int_rva,
                                               bound, unload, stamp},
                       result);
}

ListingResult ListDescriptors(ImageContext& image, Shape shape, RowSink& sink) {
  DelayListing listing(image);
  if (listing.result.present) {
    for (uint64_t index = 0; DescriptorRow(image, DescriptorRva(listing.directory, index), shape,
                                           sink, listing.failures, listing.result);
         ++index) {
    }
  }
  return listing.Done();
}

}  // namespace

ListingResult ListDelayImportDescriptors(ImageContext& image, RowSink& sink) {
  return ListDescriptors(image, Shape::kDelayColumns, sink);
}

ListingResult ListDelayImportLibraries(ImageContext& image, RowSink& sink) {
  return ListDescriptors(image, Shape::kImportColumns, sink);
}

ListingResult ListDelayImportThunks(ImageContext& image, uint64_t index, RowSink& sink) {
  DelayListing listing(image);
  if (!listing.result.present) return listing.Done();
  IMAGE_DELAY_IMPORT_DESCRIPTOR d{};
  ReadDescriptor(image, DescriptorRva(listing.directory, index), d);
  if (d.ImportNameTableRVA != 0) {
    const Addressing addressing = AddressingOf(d);
    listing.failures.TakeNow(AddressToOffset(image.Map(), addressing, d.ImportNameTableRVA));
    ListThunkArray(image, addressing, d.ImportNameTableRVA, sink, listing.failures, listing.result);
  }
  return listing.Done();
}

}  // namespace orv
