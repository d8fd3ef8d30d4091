// The comparison of a module in memory with its file as the loader maps it (with the
// file's relocations applied for the module's base): one row per run of bytes that
// differ, with what explains it, and a last row with the counts.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The run's RVA, its length, the section that holds it, its kind, what it is (the
// relocation's type, the function an import address table slot holds), and its first
// bytes in memory and in the file.
extern const std::array<ColumnSpec, 7> kFileComparisonColumns;

// What explains a run, its kind's cell.
inline constexpr char16_t kRelocatedText[] = u"重定位";
inline constexpr char16_t kImportSlotText[] = u"导入地址表";
inline constexpr char16_t kUnexplainedText[] = u"未解释";
inline constexpr char16_t kUnreadableText[] = u"无法读取";
inline constexpr char16_t kTotalText[] = u"合计";

// The rows of the image's running module (ImageContext::Running) against its file; not
// present when the image is no running module's or its file cannot be opened
// (RunningModule::FileFailure says why). A run is 重定位 when the base relocations
// cover it and memory holds the file's value moved by the module's delta (or when it is
// the header's ImageBase, which the loader sets to the base); 导入地址表 when it lies in
// an import address table, one row per slot, with the function its value names in the
// process's modules; 无法读取 for a page of memory that could not be read, whose bytes
// are not compared; 未解释 for everything else.
ListingResult ListFileComparison(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kFileComparisonTable =
    RowsTable("compare file", kFileComparisonColumns, ListFileComparison);

}  // namespace orv
