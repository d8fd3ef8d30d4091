// The rows of the two header Detail windows: every field of the file header and of the
// optional header with its value and, where one helps, its meaning; and the data
// directories, one row per entry.
#pragma once

#include <array>
#include <cstdint>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 字段 (the PE/COFF name), 值 (hexadecimal), 含义.
extern const std::array<ColumnSpec, 3> kFileHeaderColumns;
extern const std::array<ColumnSpec, 3> kOptionalHeaderColumns;
// 名称, RVA, 大小, 所在区段.
extern const std::array<ColumnSpec, 4> kDirectoryColumns;

// The names of the sixteen data directory entries, in entry order.
extern const std::array<const char16_t*, 16> kDirectoryNames;

// The file header at e_lfanew + 4: Machine (with its name), NumberOfSections,
// TimeDateStamp (with its UTC date), PointerToSymbolTable, NumberOfSymbols,
// SizeOfOptionalHeader and Characteristics, then one row per Characteristics bit, named,
// with its mask and whether it is set. Read from whatever file is open: no signature is
// checked.
ListingResult ListFileHeader(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kFileHeaderTable =
    RowsTable("file header", kFileHeaderColumns, ListFileHeader);

// Every field of the optional header in the format's order, in the layout that Magic
// chooses: 8-bit fields in two digits, 16-bit in four, 32-bit in eight, the 64-bit ones of
// PE32+ in sixteen. Meanings: the versions as major.minor (decimal) on the Major row, the
// subsystem's name, and the names of the DllCharacteristics flags that are set.
ListingResult ListOptionalHeader(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kOptionalHeaderTable =
    RowsTable("optional header", kOptionalHeaderColumns, ListOptionalHeader);

// One row per data directory entry up to NumberOfRvaAndSizes, at most 16: its name, RVA,
// Size and where the RVA lies (a section's name, a header region, or "无法定位地址", as the
// address calculator names it), or "文件偏移" for the Security entry, whose address is a
// file offset; empty for an absent entry. Row i is entry i.
ListingResult ListDataDirectories(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kDataDirectoryTable =
    RowsTable("directories", kDirectoryColumns, ListDataDirectories);

}  // namespace orv
