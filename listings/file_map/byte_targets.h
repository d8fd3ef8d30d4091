// The bytes behind a row of another table, at which the hex view opens with that
// structure selected: a section's raw data, a data directory's table, an import descriptor
// (ordinary or delay-loaded) and its thunk array, a thunk, an export's entry of the export
// address table, a debug entry's data, a resource entry's data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image_context.h"
#include "listings/resources/resource_tree.h"

namespace orv {

struct ByteTarget {
  uint64_t offset = 0;
  uint64_t length = 0;  // within the file
  std::u16string name;  // what the hex view calls the selection
};

// Each gives nothing when the row's structure does not lie in the file: no such row, a
// directory that no section holds, or bytes wholly past the end.
// Row `row` of the section table: its raw data, as the loader reads it.
std::optional<ByteTarget> SectionBytes(ImageContext& image, uint64_t row);
// Row `row` of the import table: its 20-byte descriptor.
std::optional<ByteTarget> ImportDescriptorBytes(ImageContext& image, uint64_t row);
// The thunk array that a click on that row lists (OriginalFirstThunk, else FirstThunk),
// its zero thunk included.
std::optional<ByteTarget> ImportThunkArrayBytes(ImageContext& image, uint64_t row);
// Row `row` of the export table: its entry of AddressOfFunctions.
std::optional<ByteTarget> ExportAddressBytes(ImageContext& image, uint64_t row);

// Data directory entry `index`'s table, named as the file map names it: where its RVA
// translates, or at its file offset for the certificate table.
std::optional<ByteTarget> DirectoryBytes(ImageContext& image, int index);
// Descriptor `row` of the delay-load table (32 bytes), and its import name table, its zero
// thunk included: the import viewer's rows after the ordinary libraries.
std::optional<ByteTarget> DelayImportDescriptorBytes(ImageContext& image, uint64_t row);
std::optional<ByteTarget> DelayImportNameTableBytes(ImageContext& image, uint64_t row);
// One thunk (4 bytes, 8 for PE32+) at `rva`, named `name`: a row of a library's functions.
std::optional<ByteTarget> ThunkBytes(ImageContext& image, uint32_t rva, std::u16string name);
// Row `row` of the debug directory: its entry's data at PointerToRawData, SizeOfData long.
std::optional<ByteTarget> DebugDataBytes(ImageContext& image, uint64_t row);
// Row `row` of the exception directory: the function it describes, from BeginAddress for
// its length.
std::optional<ByteTarget> ExceptionFunctionBytes(ImageContext& image, uint64_t row);
// Row `row` of the relocations: the slot it patches, as wide as its type patches; nothing
// for ABSOLUTE padding and the types of no fixed width.
std::optional<ByteTarget> RelocationTargetBytes(ImageContext& image, uint64_t row);
// The COFF symbol table at PointerToSymbolTable, NumberOfSymbols records of 18 bytes.
std::optional<ByteTarget> SymbolTableBytes(ImageContext& image);
// A resource entry's data, named as the file map names it ("资源 ICON/1/0409").
std::optional<ByteTarget> ResourceDataBytes(ImageContext& image, const ResourceEntry& entry);
std::u16string ResourceDataName(const ResourceEntry& entry);

}  // namespace orv
