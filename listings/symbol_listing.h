// The rows of the COFF symbol table that the file header's PointerToSymbolTable and
// NumberOfSymbols name: one per 18-byte record, each symbol followed by its auxiliary
// records, with the long names from the string table that follows the records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

inline constexpr uint32_t kSymbolRecordSize = 18;

// 序号 (the record's index, decimal), 种类 (符号 or 辅助), 名称, Value, SectionNumber
// (decimal, signed), 区段 (the section's name, or what 0, -1 and -2 mean), Type, 类型 (its
// names), StorageClass, 存储类 (its name), NumberOfAuxSymbols and 说明 (what is wrong with
// the record). An auxiliary record's row fills 序号, 种类, 说明 and, in place of the name,
// what the record holds, by the format its symbol chooses, as it reads beneath it.
extern const std::array<ColumnSpec, 12> kSymbolColumns;

// Every record from PointerToSymbolTable up to NumberOfSymbols of them, as far as the file
// holds them: a record that the end of the file cuts is listed zero-filled with its notice
// and ends the table, and one that starts past it is not listed. A symbol's auxiliary
// records past NumberOfSymbols are not listed; its row says so. Names of more than eight
// bytes come from the string table (its size is its first double word), cut at 255
// characters and at the table's end; so do the names of the sections that have one
// ("/4"). Not present when PointerToSymbolTable is 0.
ListingResult ListSymbols(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kSymbolTable = RowsTable("symbols", kSymbolColumns, ListSymbols);

// IMAGE_SYM_CLASS_EXTERNAL and its kin without the prefix ("EXTERNAL"), or the number.
std::u16string StorageClassName(uint8_t storage_class);
// The complex type and the base type of a Type, each named when not NULL ("FUNCTION",
// "POINTER INT"); "NULL" when both are.
std::u16string SymbolTypeName(uint16_t type);

}  // namespace orv
