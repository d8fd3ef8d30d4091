// The rows of the bound import directory (data directory entry 11): the modules whose
// addresses a binding tool wrote into the import address table, each followed by the
// modules it forwards to.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 种类 (模块 for a descriptor, 转发 for a forwarder reference), TimeDateStamp,
// OffsetModuleName, NumberOfModuleForwarderRefs (Reserved in a reference), and the
// module's name, read at the directory's start plus OffsetModuleName.
extern const std::array<ColumnSpec, 5> kBoundImportColumns;

// The 8-byte descriptors from the directory's start up to an all-zero one, each followed
// by its NumberOfModuleForwarderRefs references, within Size and the file. Not present
// when the image's Directory(11) is absent.
ListingResult ListBoundImports(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kBoundImportTable =
    RowsTable("bound imports", kBoundImportColumns, ListBoundImports, kDirectoryBoundImport);

}  // namespace orv
