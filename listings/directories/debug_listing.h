// The rows of the debug directory (data directory entry 6): one per entry, and what the
// entries of three types point at: the CodeView record with the PDB's identity, and the
// records of a POGO entry.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

inline constexpr uint32_t kDebugDirectoryEntrySize = 28;
inline constexpr uint32_t kDebugTypeCodeView = 2;
inline constexpr uint32_t kDebugTypePogo = 13;
inline constexpr uint32_t kDebugTypeRepro = 16;
inline constexpr uint32_t kDebugTypeExDllCharacteristics = 20;
// The entries that give it no row that a walk passes over before it ends: the REPRO
// search and the CodeView and POGO tables look no further, so that no directory's Size
// makes them read more than this many entries without a row to show for them.
inline constexpr uint64_t kMaxDebugEntriesPassed = 16384;

// Characteristics, TimeDateStamp, MajorVersion, MinorVersion, Type, the type's name,
// SizeOfData, AddressOfRawData, PointerToRawData, where AddressOfRawData lies, and what
// the data holds: a CodeView record's format, symbol server key and path, a REPRO hash,
// the extended DLL characteristics by name, a POGO entry's signature and record count.
extern const std::array<ColumnSpec, 11> kDebugColumns;
// PointerToRawData, the format ("RSDS", "NB10" or another), the signature (a GUID for
// RSDS), Age, the PDB path and the symbol server key.
extern const std::array<ColumnSpec, 6> kCodeViewColumns;
// The record's file offset, RVA, size, where the RVA lies, and name.
extern const std::array<ColumnSpec, 5> kPogoColumns;

// One row per 28-byte entry, as many as Size and the file hold. A POGO entry's count of
// records is shared with the entries that have the same PointerToRawData and SizeOfData,
// and all its rows count at most 1,048,576 records: past that a row says "超过 N 条记录".
// Not present when the image's Directory(6) is absent.
ListingResult ListDebugDirectory(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kDebugTable =
    RowsTable("debug", kDebugColumns, ListDebugDirectory, kDirectoryDebug);
// One row per CODEVIEW entry, read at its PointerToRawData within SizeOfData, up to the
// kMaxDebugEntriesPassed-th entry of another type (kNoticeDebugEntriesPassed).
ListingResult ListCodeView(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kCodeViewTable = RowsTable("codeview", kCodeViewColumns, ListCodeView);
// One row per record of every POGO entry, within its SizeOfData, up to the
// kMaxDebugEntriesPassed-th entry that has no record (kNoticeDebugEntriesPassed).
ListingResult ListPogo(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kPogoTable = RowsTable("pogo", kPogoColumns, ListPogo);

// Whether the debug directory has a REPRO entry among its first kMaxDebugEntriesPassed:
// the image's TimeDateStamp is then a hash of its contents, not a time.
bool HasReproEntry(ImageContext& image);
// What the file header says of such a TimeDateStamp.
inline constexpr char16_t kReproStampText[] = u"REPRO 哈希，不是时间";

// One entry of the debug directory.
struct DebugEntry {
  uint32_t Characteristics, TimeDateStamp;
  uint16_t MajorVersion, MinorVersion;
  uint32_t Type, SizeOfData, AddressOfRawData, PointerToRawData;
};
// The entry at `rva`, where the loader maps it; its data lies at a file offset.
DebugEntry ReadDebugEntry(MappedReader& mapped, uint64_t rva);

// The name of a debug type ("CODEVIEW"), or its number in decimal.
std::u16string DebugTypeName(uint32_t type);
// The extended DLL characteristics by name, joined by " | "; an unnamed bit as 0x...
std::u16string ExDllCharacteristicsText(uint32_t flags);

}  // namespace orv
