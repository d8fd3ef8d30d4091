/*
 * Walks the delay-load descriptors and turns each into a row in one of two column shapes, or lists
 * the thunks of a single descriptor. A listing starts by building a DelayListing, which finds the
 * table and then gathers the result and the failed translations, and it finishes with Done.
 * DescriptorRow reads, translates and emits one descriptor, and its false return is what ends the
 * walk; the directory's Size takes no part in it.
 */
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
  // File offset of descriptor 0. It stays 0 when the entry is absent, so result.present has to be
  // tested before it is used.
  uint32_t directory = 0;

  explicit DelayListing(ImageContext& image) {
    const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryDelayImport);
    result.present = entry.has_value();
    // The directory entry itself is an RVA, whatever its descriptors hold.
    if (entry) directory = failures.TakeNow(image.Map().RvaToOffset(entry->VirtualAddress));
  }
  ListingResult Done() {
    // The total is copied only here, so every translation has to be counted before this call.
    result.failed_translations = failures.Total();
    return result;
  }
};

uint64_t DescriptorOffset(uint32_t directory, uint64_t index) {
  // Widened before the multiplication so that a large index does not wrap at 32 bits. Descriptor 3
  // of a table at 0x1000 lies at 0x1000 + 32 * 3 = 0x1060.
  return directory + uint64_t{kDelayImportDescriptorSize} * index;
}

// The descriptor at `offset`; false when its 32 bytes are all zero.
bool ReadDescriptor(FileReader& file, uint64_t offset, IMAGE_DELAY_IMPORT_DESCRIPTOR& d) {
  uint8_t bytes[kDelayImportDescriptorSize];
  const bool any = ReadDescriptorBytes(file, offset, bytes, sizeof bytes);
  // Parsed on both outcomes: ListDelayImportThunks ignores the return value and relies on d alone.
  d = ParseDelayImportDescriptor(bytes);
  return any;
}

Addressing AddressingOf(const IMAGE_DELAY_IMPORT_DESCRIPTOR& d) {
  // One bit settles how the descriptor's addresses are translated: Attributes 1 or 3 gives kRva, 0
  // or 2 gives kVa.
  return (d.Attributes & kDelayAttributeRva) != 0 ? Addressing::kRva : Addressing::kVa;
}

// The row of the descriptor at `offset`; false, and no row, when it is all zero or the
// sink refuses the row.
bool DescriptorRow(ImageContext& image, uint64_t offset, Shape shape, RowSink& sink,
                   FailureCount& failures, ListingResult& result) {
  IMAGE_DELAY_IMPORT_DESCRIPTOR d{};
  // The end test comes before any translation, so the terminator adds no failure.
  if (!ReadDescriptor(image.File(), offset, d)) return false;
  char16_t buffer[kMaxNarrowString];
  const uint32_t name_offset =
      failures.Take(AddressToOffset(image.Map(), AddressingOf(d), d.DllNameRVA));
  const CellView name = ReadNarrowStringAt(image.File(), name_offset, buffer);
  const HexText attributes = Hex8Text(d.Attributes), name_rva = Hex8Text(d.DllNameRVA),
                module = Hex8Text(d.ModuleHandleRVA), iat = Hex8Text(d.ImportAddressTableRVA),
                int_rva = Hex8Text(d.ImportNameTableRVA),
                bound = Hex8Text(d.BoundImportAddressTableRVA),
                unload = Hex8Text(d.UnloadInformationTableRVA), stamp = Hex8Text(d.TimeDateStamp);
  if (shape == Shape::kImportColumns) {
    const std::u16string marked = std::u16string(name) + kDelayLoadMarkText;
    // A delay-load descriptor has no ForwarderChain, hence the empty fourth cell. The name table
    // comes before the address table here, the reverse of the order in the other shape.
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
    // The condition does all the work. No descriptor is skipped, so row n stays descriptor n,
    // which is the index ListDelayImportThunks expects.
    for (uint64_t index = 0; DescriptorRow(image, DescriptorOffset(listing.directory, index), shape,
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
  // The result can be ignored: an all-zero descriptor has ImportNameTableRVA 0, so the test below
  // already leaves the listing without rows.
  ReadDescriptor(image.File(), DescriptorOffset(listing.directory, index), d);
  if (d.ImportNameTableRVA != 0) {
    const Addressing addressing = AddressingOf(d);
    const uint32_t thunks =
        listing.failures.TakeNow(AddressToOffset(image.Map(), addressing, d.ImportNameTableRVA));
    // The addressing goes along because the name addresses inside the thunks take the same form as
    // the descriptor's own.
    ListThunkArray(image, addressing, thunks, sink, listing.failures, listing.result);
  }
  return listing.Done();
}

}  // namespace orv
