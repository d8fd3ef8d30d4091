#include "dump.h"

#include <array>
#include <memory>
#include <string>

#include "dump/dump_writer.h"
#include "dump/text_table.h"
#include "image/address_map.h"
#include "image/header_summary.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/delay_import_listing.h"
#include "listings/export_listing.h"
#include "listings/header_listing.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"

namespace orv {

namespace {

// The rows one file may still print, table after table in the order they are dumped.
struct RowBudget {
  uint64_t remaining;
  const std::ostream& out;  // once it has failed, nothing more is listed
  bool truncated = false;

  // Whether one more row may go out. Only a row that really follows the last one allowed
  // is truncation.
  bool Take() {
    if (!out || truncated) return false;
    if (remaining == 0) {
      truncated = true;
      return false;
    }
    --remaining;
    return true;
  }
};

// Hands the rows of a listing to the writer while the budget lasts; with no budget, the
// rows go nowhere (a second reading of rows already charged and written).
class BudgetSink final : public ExportSink {
 public:
  BudgetSink(DumpWriter& writer, RowBudget& budget) : writer_(writer), budget_(budget) {}

  bool Row(const CellView* cells, size_t count) override {
    if (!budget_.Take()) return false;
    writer_.Row(cells, count);
    return true;
  }
  void Field(ExportField field, CellView text) override { writer_.ExportField(field, text); }

 private:
  DumpWriter& writer_;
  RowBudget& budget_;
};

// Keeps the one row it is given, for a descriptor whose thunks follow.
class RowCopy final : public RowSink {
 public:
  bool Row(const CellView* cells, size_t count) override {
    texts_.assign(cells, cells + count);
    views_.assign(texts_.begin(), texts_.end());
    return true;
  }
  const CellView* Cells() const { return views_.data(); }
  size_t Count() const { return views_.size(); }

 private:
  std::vector<std::u16string> texts_;
  std::vector<CellView> views_;
};

// The listings of a table of descriptors whose each has thunks: the import table, the
// delay-load table.
struct DescriptorListings {
  ListingResult (*descriptors)(FileReader&, AddressMap&, RowSink&);
  ListingResult (*descriptor)(FileReader&, AddressMap&, uint64_t, RowSink&);
  ListingResult (*thunks)(FileReader&, AddressMap&, uint64_t, RowSink&);
};
constexpr DescriptorListings kImportListings = {ListImportDescriptors, ListImportDescriptor,
                                                ListImportThunks};
constexpr DescriptorListings kDelayImportListings = {
    ListDelayImportDescriptors, ListDelayImportDescriptor, ListDelayImportThunks};

// The descriptors, then each descriptor's thunks in turn; the descriptor row is read
// again for them, and its translations counted the first time only.
uint64_t DumpImports(FileReader& file, AddressMap& map, ImportTable table, DumpWriter& writer,
                     RowBudget& budget) {
  const DescriptorListings& listings =
      table == ImportTable::kImports ? kImportListings : kDelayImportListings;
  writer.BeginImports(table);
  BudgetSink descriptors(writer, budget);
  const ListingResult listed = listings.descriptors(file, map, descriptors);
  uint64_t failed = listed.failed_translations;
  writer.EndDescriptors();
  const bool wide = map.Format() == ImageFormat::kPe32Plus;
  for (uint64_t index = 0; index < listed.rows; ++index) {
    if (!budget.out || (budget.truncated && !writer.WritesEveryDescriptor())) break;
    RowCopy descriptor;
    listings.descriptor(file, map, index, descriptor);
    writer.BeginThunks(index, descriptor.Cells(), descriptor.Count(), wide);
    if (!budget.truncated) {
      BudgetSink thunks(writer, budget);
      failed += listings.thunks(file, map, index, thunks).failed_translations;
    }
    writer.EndThunks();
  }
  writer.EndImports();
  return failed;
}

// A table of rows alone, listed by `list` while the budget lasts.
template <typename List>
void DumpRows(RowTable table, DumpWriter& writer, RowBudget& budget, List list) {
  writer.BeginRows(table);
  BudgetSink rows(writer, budget);
  list(rows);
  writer.EndRows();
}

}  // namespace

bool ReportSignatureCheck(const HeaderSummary& summary, std::u16string_view display_name,
                          std::ostream& err) {
  if (summary.check == SignatureCheck::kOk) return true;
  const char16_t* text = summary.check == SignatureCheck::kNoMz ? kNoMzText : kNoPeText;
  err << Shown(display_name) << ": " << ToUtf8(text) << '\n';
  return false;
}

uint64_t TranslationImageBase(const HeaderSummary& summary) {
  return summary.check == SignatureCheck::kOk ? summary.image_base : 0;
}

int DumpImage(FileReader& source, std::string_view display_name, const DumpOptions& options,
              std::ostream& out, std::ostream& err) {
  BlockCacheReader file(source);
  const std::u16string name = FromUtf8(display_name);
  int status = kDumpOk;

  const HeaderSummary summary = ReadHeaderSummary(file);
  if (!ReportSignatureCheck(summary, name, err)) status = kDumpNotPe;
  // A file that fails the checks is still listed, as the windows list it.
  AddressMap map(file, TranslationImageBase(summary));
  RowBudget budget{options.max_rows, out};
  uint64_t notices = 0;
  SectionTableCut table_cut;
  const std::unique_ptr<DumpWriter> writer =
      options.json ? MakeJsonWriter(out) : MakeTextWriter(out);

  writer->BeginFile(name);
  if (options.headers) writer->Headers(summary);
  // Once the row limit is reached nothing more is listed, so later tables are left out.
  if (options.sections && !budget.truncated) {
    writer->BeginSections();
    BudgetSink rows(*writer, budget);
    table_cut = ListSections(file, rows).section_table;
    writer->EndSections();
  }
  if (options.imports && !budget.truncated) {
    notices += DumpImports(file, map, ImportTable::kImports, *writer, budget);
  }
  if (options.exports && !budget.truncated) {
    writer->BeginExports();
    BudgetSink rows(*writer, budget);
    const ListingResult exports = ListExports(file, map, rows);
    notices += exports.failed_translations;
    writer->EndExports(exports.present);
  }
  // The tables that came later follow the four of before, so that those keep their share
  // of the row limit.
  if (options.file_header && !budget.truncated) {
    DumpRows(RowTable::kFileHeader, *writer, budget,
             [&](RowSink& rows) { ListFileHeader(file, rows); });
  }
  if (options.optional_header && !budget.truncated) {
    DumpRows(RowTable::kOptionalHeader, *writer, budget,
             [&](RowSink& rows) { ListOptionalHeader(file, rows); });
  }
  if (options.directories && !budget.truncated) {
    DumpRows(RowTable::kDirectories, *writer, budget,
             [&](RowSink& rows) { ListDataDirectories(file, map, rows); });
  }
  if (options.delay_imports && !budget.truncated) {
    notices += DumpImports(file, map, ImportTable::kDelayImports, *writer, budget);
  }
  // Any reader of the section table may have met the end of the file; all read the same.
  if (table_cut.left_out == 0) table_cut = map.SectionTable();
  writer->EndFile(notices, budget.truncated, table_cut);
  out.flush();
  // Every listing has stopped at its first row after the failure; nothing more is said.
  if (!out) return kDumpWriteError;

  if (budget.truncated) {
    err << Shown(name) << ": stopped after " << options.max_rows << " rows (--max-rows)\n";
    status = kDumpTruncated;
  }
  if (table_cut.left_out > 0)
    err << Shown(name) << ": " << ToUtf8(SectionTableCutText(table_cut)) << '\n';
  return status;
}

}  // namespace orv
