#include "listings/file_map/byte_targets.h"

#include <algorithm>

#include "image/layout.h"
#include "image/text.h"
#include "listings/cell_table.h"
#include "listings/directories/debug_listing.h"
#include "listings/directories/directory_span.h"
#include "listings/directories/exception_listing.h"
#include "listings/directories/relocation_listing.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/header_listing.h"
#include "listings/symbol_listing.h"
#include "listings/thunk_listing.h"

namespace orv {

namespace {

// `length` bytes at `offset`, cut at the end of the file; nothing past it.
std::optional<ByteTarget> InFile(ImageContext& image, uint64_t offset, uint64_t length,
                                 std::u16string name) {
  const uint64_t size = image.File().Size();
  if (offset >= size || length == 0) return std::nullopt;
  return ByteTarget{offset, std::min(length, size - offset), std::move(name)};
}

struct Descriptor {
  IMAGE_IMPORT_DESCRIPTOR fields;
  uint32_t rva;
  std::u16string dll;
};

// As the import listing reads them: each by its own RVA where the loader maps it, the rows
// ending at the first all-zero descriptor, so row `row` is one only if none before is.
std::optional<Descriptor> ReadImportDescriptor(ImageContext& image, uint64_t row) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryImport);
  if (!entry) return std::nullopt;
  uint8_t bytes[kImportDescriptorSize] = {};
  Descriptor d{};
  for (uint64_t i = 0; i <= row; ++i) {
    const uint64_t rva = entry->VirtualAddress + uint64_t{kImportDescriptorSize} * i;
    if (rva > UINT32_MAX) return std::nullopt;
    d.rva = static_cast<uint32_t>(rva);
    if (!ReadDescriptorBytes(image, d.rva, bytes, sizeof bytes)) return std::nullopt;
  }
  d.fields = ParseImportDescriptor(bytes);
  char16_t name[kMaxNarrowString];
  d.dll = std::u16string(ReadNarrowStringAt(image.Mapped(), d.fields.Name, name));
  return d;
}

size_t ThunkWidth(ImageContext& image) {
  return image.Format() == ImageFormat::kPe32Plus ? 8 : 4;
}

// The thunk array at `rva`, as the thunk listing reads it: where the loader maps it, up to
// the zero thunk, which ends the array (zeros past the raw data end it too); as long as a
// window lists, at most.
std::optional<ByteTarget> ThunkArrayAt(ImageContext& image, uint32_t rva, std::u16string name) {
  const Translated<uint32_t> start = image.Map().RvaToOffset(rva);
  if (!start.found) return std::nullopt;
  const size_t width = ThunkWidth(image);
  uint64_t count = 0;
  uint8_t thunk[8];
  while (count < kMaxWindowRows) {
    ReadZeroFilled(image.Mapped(), rva + count * width, thunk, width);
    ++count;
    if (std::all_of(thunk, thunk + width, [](uint8_t b) { return b == 0; })) break;
  }
  return InFile(image, start.value, count * width, std::move(name));
}

struct DelayDescriptor {
  IMAGE_DELAY_IMPORT_DESCRIPTOR fields;
  uint32_t rva;
  Addressing addressing;
  std::u16string dll;
};

// As the delay-load listing reads them: each by its own RVA where the loader maps it, the
// rows ending at the first all-zero descriptor.
std::optional<DelayDescriptor> ReadDelayDescriptor(ImageContext& image, uint64_t row) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryDelayImport);
  if (!entry) return std::nullopt;
  uint8_t bytes[kDelayImportDescriptorSize] = {};
  DelayDescriptor d{};
  for (uint64_t i = 0; i <= row; ++i) {
    const uint64_t rva = entry->VirtualAddress + uint64_t{kDelayImportDescriptorSize} * i;
    if (rva > UINT32_MAX) return std::nullopt;
    d.rva = static_cast<uint32_t>(rva);
    if (!ReadDescriptorBytes(image, d.rva, bytes, sizeof bytes)) return std::nullopt;
  }
  d.fields = ParseDelayImportDescriptor(bytes);
  d.addressing =
      (d.fields.Attributes & kDelayAttributeRva) != 0 ? Addressing::kRva : Addressing::kVa;
  const Translated<uint32_t> name = AddressToRva(image.Map(), d.addressing, d.fields.DllNameRVA);
  char16_t buffer[kMaxNarrowString];
  if (name.found) d.dll = std::u16string(ReadNarrowStringAt(image.Mapped(), name.value, buffer));
  return d;
}

}  // namespace

std::u16string ResourceDataName(const ResourceEntry& entry) {
  std::u16string name = u"资源 " + ResourceKeyText(*entry.keys[0], 0);
  if (entry.keys[1] != nullptr) name += u'/' + ResourcePathText(entry);
  return name;
}

std::optional<ByteTarget> SectionBytes(ImageContext& image, uint64_t row) {
  const SectionTablePlace place = SectionTableOf(image.Dos(), image.Nt());
  SectionWalk walk(image.File(), place);
  IMAGE_SECTION_HEADER header{};
  for (uint64_t i = 0; walk.NextSectionHeader(header); ++i) {
    if (i != row) continue;
    const RawRange raw = SectionRawRange(header, place.file_alignment, image.File().Size());
    return InFile(image, raw.start, raw.size, u"区段 " + ReadSectionName(header));
  }
  return std::nullopt;
}

std::optional<ByteTarget> ImportDescriptorBytes(ImageContext& image, uint64_t row) {
  const std::optional<Descriptor> d = ReadImportDescriptor(image, row);
  if (!d) return std::nullopt;
  const Translated<uint32_t> offset = image.Map().RvaToOffset(d->rva);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, kImportDescriptorSize, u"导入描述符 " + d->dll);
}

std::optional<ByteTarget> ImportThunkArrayBytes(ImageContext& image, uint64_t row) {
  const std::optional<Descriptor> d = ReadImportDescriptor(image, row);
  if (!d) return std::nullopt;
  const uint32_t names =
      d->fields.OriginalFirstThunk != 0 ? d->fields.OriginalFirstThunk : d->fields.FirstThunk;
  if (names == 0) return std::nullopt;
  return ThunkArrayAt(image, names, u"thunk 数组 " + d->dll);
}

std::optional<ByteTarget> ExportAddressBytes(ImageContext& image, uint64_t row) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryExport);
  if (!entry) return std::nullopt;
  // Where the loader maps it, as the export listing reads it.
  uint8_t bytes[kExportDirectorySize] = {};
  ReadZeroFilled(image.Mapped(), entry->VirtualAddress, bytes, sizeof bytes);
  const IMAGE_EXPORT_DIRECTORY e = ParseExportDirectory(bytes);
  if (row >= e.NumberOfFunctions) return std::nullopt;
  const Translated<uint32_t> functions = image.Map().RvaToOffset(e.AddressOfFunctions);
  if (!functions.found) return std::nullopt;
  return InFile(image, functions.value + 4 * row, 4,
                u"导出地址表项 序号 " + Hex4(static_cast<uint32_t>(e.Base + row)));
}

std::optional<ByteTarget> DirectoryBytes(ImageContext& image, int index) {
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(index);
  if (!entry || index < 0 || index >= kDataDirectoryCount) return std::nullopt;
  // The certificate table's address is a file offset.
  if (index == kDirectorySecurity)
    return InFile(image, entry->VirtualAddress, entry->Size, u"证书表");
  const Translated<uint32_t> offset = image.Map().RvaToOffset(entry->VirtualAddress);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, entry->Size, kDirectoryNames[static_cast<size_t>(index)]);
}

std::optional<ByteTarget> DelayImportDescriptorBytes(ImageContext& image, uint64_t row) {
  const std::optional<DelayDescriptor> d = ReadDelayDescriptor(image, row);
  if (!d) return std::nullopt;
  const Translated<uint32_t> offset = image.Map().RvaToOffset(d->rva);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, kDelayImportDescriptorSize, u"延迟导入描述符 " + d->dll);
}

std::optional<ByteTarget> DelayImportNameTableBytes(ImageContext& image, uint64_t row) {
  const std::optional<DelayDescriptor> d = ReadDelayDescriptor(image, row);
  if (!d || d->fields.ImportNameTableRVA == 0) return std::nullopt;
  const Translated<uint32_t> start =
      AddressToRva(image.Map(), d->addressing, d->fields.ImportNameTableRVA);
  if (!start.found) return std::nullopt;
  return ThunkArrayAt(image, start.value, u"thunk 数组 " + d->dll);
}

std::optional<ByteTarget> ThunkBytes(ImageContext& image, uint32_t rva, std::u16string name) {
  const Translated<uint32_t> offset = image.Map().RvaToOffset(rva);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, ThunkWidth(image), std::move(name));
}

std::optional<ByteTarget> DebugDataBytes(ImageContext& image, uint64_t row) {
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryDebug, failures);
  if (!span.present || row >= span.Records(kDebugDirectoryEntrySize, image.Mapped()))
    return std::nullopt;
  const DebugEntry entry =
      ReadDebugEntry(image.Mapped(), span.RecordRva(kDebugDirectoryEntrySize, row));
  if (entry.PointerToRawData == 0) return std::nullopt;
  return InFile(image, entry.PointerToRawData, entry.SizeOfData,
                u"调试数据 " + DebugTypeName(entry.Type));
}

std::optional<ByteTarget> ExceptionFunctionBytes(ImageContext& image, uint64_t row) {
  const std::optional<ExceptionFunction> function = ExceptionFunctionAt(image, row);
  if (!function) return std::nullopt;
  const Translated<uint32_t> offset = image.Map().RvaToOffset(function->begin);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, function->length, u"函数 " + Hex8(function->begin));
}

std::optional<ByteTarget> RelocationTargetBytes(ImageContext& image, uint64_t row) {
  uint64_t at = 0;
  uint32_t type = 0, rva = 0;
  bool found = false;
  ForEachRelocation(image, [&](uint32_t entry_type, uint32_t entry_rva) {
    if (at++ < row) return true;
    type = entry_type;
    rva = entry_rva;
    found = true;
    return false;
  });
  const uint32_t width = RelocationSlotWidth(type);
  if (!found || width == 0) return std::nullopt;
  const Translated<uint32_t> offset = image.Map().RvaToOffset(rva);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, width, u"重定位目标 " + Hex8(rva));
}

std::optional<ByteTarget> SymbolTableBytes(ImageContext& image) {
  const IMAGE_FILE_HEADER& header = image.Nt().FileHeader();
  if (header.PointerToSymbolTable == 0) return std::nullopt;
  return InFile(image, header.PointerToSymbolTable,
                uint64_t{kSymbolRecordSize} * header.NumberOfSymbols, u"COFF 符号表");
}

std::optional<ByteTarget> ResourceDataBytes(ImageContext& image, const ResourceEntry& entry) {
  const Translated<uint32_t> offset = image.Map().RvaToOffset(entry.data_rva);
  if (!offset.found) return std::nullopt;
  return InFile(image, offset.value, entry.size, ResourceDataName(entry));
}

}  // namespace orv
