// The rows of the load configuration (data directory entry 10): its fields as far as its
// own Size reaches, at the image's layout, and the two tables it points at, the SafeSEH
// handlers and the Control Flow Guard function table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 字段, 值, 含义, as in the header tables.
extern const std::array<ColumnSpec, 3> kLoadConfigColumns;
// The entry's file offset, the handler's RVA and where it lies.
extern const std::array<ColumnSpec, 3> kSafeSehColumns;
// The entry's file offset, the function's RVA, its metadata bytes, their flags by name,
// and where the RVA lies.
extern const std::array<ColumnSpec, 5> kCfgFunctionColumns;

// The newest layout's size: 0xC0 in PE32, 0x140 in PE32+.
uint32_t NewestLoadConfigSize(ImageFormat format);

// Every field that the structure's Size holds, up to the newest layout, each with its
// meaning: a VA's RVA and section, the versions as x.y, GuardFlags by name, the value of
// the security cookie, and for CHPEMetadataPointer what it makes the image (ARM64EC or
// ARM64X). A Size of 0 reads as far as the directory entry's Size; one past the newest
// layout lists the known fields and a row that says so; the end of the file ends the
// fields. Not present when the image's Directory(10) is absent.
ListingResult ListLoadConfig(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kLoadConfigTable =
    RowsTable("load config", kLoadConfigColumns, ListLoadConfig, kDirectoryLoadConfig);
// SEHandlerCount RVAs of 4 bytes from SEHandlerTable (PE32 only), up to the end of the file.
ListingResult ListSafeSeh(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kSafeSehTable = RowsTable("safe seh", kSafeSehColumns, ListSafeSeh);
// GuardCFFunctionCount entries from GuardCFFunctionTable, each an RVA and
// (GuardFlags >> 28) & 0xF bytes of metadata, up to the end of the file.
ListingResult ListCfgFunctions(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kCfgFunctionTable =
    RowsTable("cfg functions", kCfgFunctionColumns, ListCfgFunctions);

// GuardFlags by name, joined by " | ", with the function table's metadata size.
std::u16string GuardFlagsText(uint32_t flags);
// "ARM64EC" for an AMD64 image, "ARM64X" for an ARM64 one, whose load configuration has a
// CHPEMetadataPointer; empty for any other.
std::u16string HybridMachineText(ImageContext& image);

}  // namespace orv
