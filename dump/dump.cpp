#include "dump.h"

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "dump/dump_writer.h"
#include "dump/text_table.h"
#include "image/header_summary.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/running_module.h"
#include "image/text.h"
#include "listings/export_listing.h"
#include "listings/fingerprints/fingerprint_session.h"
#include "listings/format_notice.h"
#include "listings/summary_notes.h"
#include "listings/table_registry.h"

namespace orv {

namespace {

// Counts the bytes of one file's dump on their way to the stream that takes them. It
// holds none: each write goes straight on, so the order of stdout and stderr is kept.
class CountedOutput final : public std::streambuf {
 public:
  explicit CountedOutput(std::streambuf* target) : target_(target) {}
  uint64_t Bytes() const { return bytes_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
      return traits_type::eof();
    ++bytes_;
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const std::streamsize written = target_->sputn(data, size);
    bytes_ += static_cast<uint64_t>(written);
    return written;
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  uint64_t bytes_ = 0;
};

// The rows one file may still print, table after table in the order they are dumped, and
// the bytes of output past which no row is printed.
struct RowBudget {
  uint64_t remaining;
  const std::ostream& out;  // once it has failed, nothing more is listed
  const CountedOutput& written;
  uint64_t output_limit;
  bool truncated = false;
  bool output_cut = false;

  // Whether one more row may go out. Only a row that really follows the last one allowed
  // is truncation.
  bool Take() {
    if (!out || truncated) return false;
    if (remaining == 0 || written.Bytes() > output_limit) {
      output_cut = remaining != 0;
      truncated = true;
      return false;
    }
    --remaining;
    return true;
  }
  // Whether a heading that is no row may go out: not once the output has passed its
  // bound, which then cuts the dump as a row past it would.
  bool Room() {
    if (!out || truncated) return false;
    if (written.Bytes() > output_limit) {
      output_cut = true;
      truncated = true;
      return false;
    }
    return true;
  }
};

// Hands the rows of a listing to the writer while the budget lasts.
class BudgetSink final : public ExportSink {
 public:
  BudgetSink(DumpWriter& writer, RowBudget& budget) : writer_(writer), budget_(budget) {}

  bool Row(const CellView* cells, size_t count) override {
    if (!budget_.Take()) return false;
    writer_.Row(cells, count);
    return true;
  }
  void Field(ExportField field, CellView text) override { writer_.ExportField(field, text); }
  uint64_t RowsLeft() const override {
    return budget_.out && !budget_.truncated ? budget_.remaining : 0;
  }

 private:
  DumpWriter& writer_;
  RowBudget& budget_;
};

// Hands each descriptor row of a listing to its thunks: the writer begins the row's
// thunks, the thunks' listing runs, and the row is let go, so that memory does not grow
// with the descriptors. With `charged` each row counts against the budget first (JSON,
// which writes each row with its thunks); otherwise the rows were printed and counted
// before, and the second listing of them stops after the `rows` that were (text).
class ThunksOfEachRow final : public RowSink {
 public:
  ThunksOfEachRow(ImageContext& image, const TableEntry& table, DumpWriter& writer,
                  RowBudget& budget, bool charged, uint64_t rows)
      : image_(image),
        table_(table),
        writer_(writer),
        budget_(budget),
        charged_(charged),
        rows_(rows),
        wide_(image.Format() == ImageFormat::kPe32Plus) {}

  bool Row(const CellView* cells, size_t count) override {
    if (index_ == rows_ || !budget_.out) return false;
    if (charged_ ? !budget_.Take() : !budget_.Room()) return false;
    writer_.BeginThunks(index_, cells, count, wide_);
    BudgetSink thunks(writer_, budget_);
    failed_ += table_.listing.thunks(image_, index_, thunks).failed_translations;
    writer_.EndThunks();
    ++index_;
    return true;
  }
  uint64_t RowsLeft() const override {
    if (!charged_) return rows_ - index_;
    return budget_.out && !budget_.truncated ? budget_.remaining : 0;
  }
  // The thunks' failed translations; the descriptors' are their listing's.
  uint64_t Failed() const { return failed_; }

 private:
  ImageContext& image_;
  const TableEntry& table_;
  DumpWriter& writer_;
  RowBudget& budget_;
  const bool charged_;
  const uint64_t rows_;
  const bool wide_;
  uint64_t index_ = 0;
  uint64_t failed_ = 0;
};

// The descriptors and each descriptor's thunks, in the order the writer writes them: in
// JSON one listing, each row followed by its thunks; in text the descriptor table, then a
// second listing of the same rows, each heading its thunks. Either way a row is charged
// to the budget once, and nothing of it is kept.
uint64_t DumpDescriptors(ImageContext& image, const TableEntry& table, DumpWriter& writer,
                         RowBudget& budget) {
  writer.BeginDescriptors(table);
  uint64_t failed = 0;
  if (writer.NestsThunks()) {
    ThunksOfEachRow each(image, table, writer, budget, true, UINT64_MAX);
    failed = table.listing.rows(image, each).failed_translations + each.Failed();
    writer.EndDescriptors();
  } else {
    BudgetSink out(writer, budget);
    const ListingResult listed = table.listing.rows(image, out);
    failed = listed.failed_translations;
    writer.EndDescriptors();
    if (listed.rows > 0 && budget.out && !budget.truncated) {
      ThunksOfEachRow each(image, table, writer, budget, false, listed.rows);
      table.listing.rows(image, each);
      failed += each.Failed();
    }
  }
  writer.EndDescriptorTable();
  return failed;
}

// The fingerprint tables that the options ask for, which share one reading of the file.
std::vector<FingerprintSession::Listing> FingerprintListings(const DumpOptions& options) {
  std::vector<FingerprintSession::Listing> listings;
  for (const TableEntry& table : Tables()) {
    if (table.fingerprint && options.tables.Has(table)) listings.push_back(table.listing.rows);
  }
  return listings;
}

// A table of rows alone, a fingerprint through `fingerprints`; returns its failed
// translations, keeps in `table_cut` how much of the section table its listing read,
// when that fell short, and adds its notices to `notices`.
uint64_t DumpRows(ImageContext& image, const TableEntry& table, const ListingOptions& options,
                  FingerprintSession& fingerprints, DumpWriter& writer, RowBudget& budget,
                  SectionTableCut& table_cut, uint32_t& notices) {
  writer.BeginRows(table);
  BudgetSink rows(writer, budget);
  const ListingResult listed = table.listing.with_options
                                   ? table.listing.with_options(image, options, rows)
                               : table.fingerprint ? fingerprints.List(table.listing.rows, rows)
                                                   : table.listing.rows(image, rows);
  writer.EndRows();
  if (listed.section_table.left_out > 0) table_cut = listed.section_table;
  notices |= listed.notices;
  return listed.failed_translations;
}

// Returns the failed translations; `names_cut` is set when the name search ended at its
// budget.
uint64_t DumpExports(ImageContext& image, const TableEntry& table, DumpWriter& writer,
                     RowBudget& budget, bool& names_cut) {
  writer.BeginExports(table);
  BudgetSink rows(writer, budget);
  const ListingResult exports = ListExports(image, rows);
  writer.EndExports(exports.present);
  names_cut = exports.names_cut;
  return exports.failed_translations;
}

}  // namespace

bool ReportSignatureCheck(const HeaderSummary& summary, std::u16string_view display_name,
                          std::ostream& err) {
  if (summary.check == SignatureCheck::kOk) return true;
  const char16_t* text = summary.check == SignatureCheck::kNoMz ? kNoMzText : kNoPeText;
  err << Shown(display_name) << ": " << ToUtf8(text) << '\n';
  return false;
}

uint64_t OutputLimit(uint64_t file_size) {
  return kOutputPerFileByte * file_size + kOutputFloor;
}

namespace {

// The dump of one image, in whichever layout it is read.
int DumpContext(ImageContext& image, std::string_view display_name, const DumpOptions& options,
                std::ostream& file_out, std::ostream& err) {
  CountedOutput counted(file_out.rdbuf());
  std::ostream out(&counted);
  const std::u16string name = FromUtf8(display_name);
  int status = kDumpOk;

  // A file that fails the checks is still listed, as the windows list it.
  const HeaderSummary summary = SummarizeHeaders(image.Dos(), image.Nt());
  if (!ReportSignatureCheck(summary, name, err)) status = kDumpNotPe;
  const uint64_t output_limit = OutputLimit(image.File().Size());
  RowBudget budget{options.max_rows, out, counted, output_limit};
  uint64_t notices = 0;
  uint32_t format_notices = 0;
  SectionTableCut table_cut;
  bool names_cut = false;
  const std::unique_ptr<DumpWriter> writer =
      options.json ? MakeJsonWriter(out) : MakeTextWriter(out);
  FingerprintSession fingerprints(image, FingerprintListings(options));

  writer->BeginFile(name);
  for (const TableEntry& table : Tables()) {
    // Once the row limit is reached nothing more is listed, so later tables are left out.
    if (!options.tables.Has(table) || budget.truncated) continue;
    switch (table.shape) {
      case TableShape::kSummary:
        writer->Summary(table, summary, ReadSummaryNotes(image));
        break;
      case TableShape::kRows:
        notices += DumpRows(image, table, options.listing, fingerprints, *writer, budget, table_cut,
                            format_notices);
        break;
      case TableShape::kDescriptors:
        notices += DumpDescriptors(image, table, *writer, budget);
        break;
      case TableShape::kExports:
        notices += DumpExports(image, table, *writer, budget, names_cut);
        break;
    }
  }
  // Any reader of the section table may have met the end of the file; all read the same.
  table_cut = SectionTableNotice(image, table_cut);
  // Each kind of what the listings met in the file is said once, and counts once.
  const std::vector<const char16_t*> format_texts = FormatNoticeTexts(format_notices);
  notices += format_texts.size();
  // Names left unsearched, or a listing that ended at its own budget, make a dump as
  // incomplete as rows left out.
  const bool listing_cut = (format_notices & kTruncatingNotices) != 0;
  writer->EndFile(notices, budget.truncated || names_cut || listing_cut, table_cut);
  out.flush();
  if (!out) file_out.setstate(std::ios::badbit);
  // Every listing has stopped at its first row after the failure; nothing more is said.
  if (!file_out) return kDumpWriteError;

  if (budget.output_cut) {
    err << Shown(name) << ": stopped after " << counted.Bytes() << " bytes of output ("
        << kOutputPerFileByte << " times the file's size and " << (kOutputFloor >> 20) << " MiB)\n";
    status = kDumpTruncated;
  } else if (budget.truncated) {
    err << Shown(name) << ": stopped after " << options.max_rows << " rows (--max-rows)\n";
    status = kDumpTruncated;
  }
  if (listing_cut) status = kDumpTruncated;
  if (names_cut) {
    err << Shown(name) << ": " << ToUtf8(NameSearchCutText()) << '\n';
    status = kDumpTruncated;
  }
  if (table_cut.left_out > 0)
    err << Shown(name) << ": " << ToUtf8(SectionTableCutText(table_cut)) << '\n';
  for (const char16_t* text : format_texts) err << Shown(name) << ": " << ToUtf8(text) << '\n';
  return status;
}

}  // namespace

int DumpImage(FileReader& source, std::string_view display_name, const DumpOptions& options,
              std::ostream& out, std::ostream& err) {
  BlockCacheReader file(source);
  ImageContext image(file);
  return DumpContext(image, display_name, options, out, err);
}

int DumpModuleImage(RunningModule& module, std::string_view display_name,
                    const DumpOptions& options, std::ostream& out, std::ostream& err) {
  BlockCacheReader memory(module.Memory());
  ImageContext image(memory, module.Module().base, ImageLayout::kMapped);
  image.SetRunning(&module);
  return DumpContext(image, display_name, options, out, err);
}

}  // namespace orv
