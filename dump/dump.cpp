#include "dump.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dump/json_writer.h"
#include "dump/text_table.h"
#include "image/address_map.h"
#include "image/header_summary.h"
#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "viewers/export_listing.h"
#include "viewers/import_listing.h"
#include "viewers/section_listing.h"

namespace orv {

namespace {

using Cells = std::vector<std::u16string_view>;
using Row = uint64_t;  // a count from the file: as many rows as the file holds

// The failed translations of one file. The translations made for a row that is read
// but not printed (the one past the row limit) are taken back.
class NoticeCounter {
 public:
  void Add() {
    if (!muted_) ++count_;
  }
  void Mark() { mark_ = count_; }
  void DropSinceMark() {
    count_ = mark_;
    muted_ = true;
  }
  void Unmute() { muted_ = false; }
  uint64_t Count() const { return count_; }

 private:
  uint64_t count_ = 0;
  uint64_t mark_ = 0;
  bool muted_ = false;
};

// The rows one file may still print, in the order sections, descriptors, thunks, exports.
struct RowBudget {
  uint64_t remaining;
  NoticeCounter& notices;
  const std::ostream& out;  // once it has failed, nothing more is listed
  bool truncated = false;
};

// Holds the row being written and hands it on once the listing has moved past it, so
// that nothing accumulates. A collector either charges its rows to the file's budget or
// takes the rows that an earlier pass has charged. Either way it wants no more rows
// once the output has failed.
class RowCollector final : public ExportView {
 public:
  using Emit = std::function<void(Row row, const Cells& cells)>;
  using FieldEmit = std::function<void(ExportField field, std::u16string_view text)>;

  RowCollector(size_t columns, RowBudget* budget, Emit emit)
      : columns_(columns),
        budget_(budget),
        out_(budget->out),
        emit_(std::move(emit)),
        spans_(columns),
        cells_(columns) {}
  RowCollector(size_t columns, const RowCollector& charged, Emit emit)
      : columns_(columns),
        out_(charged.out_),
        quota_(charged.Rows()),
        emit_(std::move(emit)),
        spans_(columns),
        cells_(columns) {}

  void OnField(FieldEmit field_emit) { field_emit_ = std::move(field_emit); }

  bool WantsMoreRows() override {
    if (!out_) return false;
    if (budget_ == nullptr) return rows_ < quota_;
    if (budget_->truncated) return false;
    budget_->notices.Mark();
    // Said yes even with nothing left: only a row that really follows is truncation.
    return true;
  }

  void InsertRow(Row row, std::u16string_view column0) override {
    Finish();
    if (budget_ != nullptr) {
      if (budget_->remaining == 0) {
        budget_->truncated = true;
        budget_->notices.DropSinceMark();
        return;
      }
      --budget_->remaining;
    } else if (rows_ >= quota_) {
      return;
    }
    ++rows_;
    open_ = true;
    row_ = row;
    used_ = 0;
    std::fill(spans_.begin(), spans_.end(), Span{});
    Store(0, column0);
  }

  void SetCell(Row row, int column, std::u16string_view text) override {
    if (open_ && row == row_ && column > 0 && static_cast<size_t>(column) < columns_)
      Store(static_cast<size_t>(column), text);
  }

  void DeleteAllRows() override {}

  void SetField(ExportField field, std::u16string_view text) override {
    if (field_emit_) field_emit_(field, text);
  }

  // Hands on the last row; called when the listing has returned.
  void Finish() {
    if (!open_) return;
    open_ = false;
    for (size_t i = 0; i < columns_; ++i)
      cells_[i] = {text_.data() + spans_[i].begin, spans_[i].length};
    emit_(row_, cells_);
  }

  uint64_t Rows() const { return rows_; }

 private:
  size_t columns_;
  RowBudget* budget_ = nullptr;
  const std::ostream& out_;
  uint64_t quota_ = 0;
  Emit emit_;
  FieldEmit field_emit_;
  uint64_t rows_ = 0;
  bool open_ = false;
  Row row_ = 0;

  // The row's texts one after another in one buffer that keeps its room from row to
  // row, so that a cell costs a copy and no string of its own.
  struct Span {
    size_t begin = 0;
    size_t length = 0;
  };
  void Store(size_t column, std::u16string_view text) {
    if (text_.size() - used_ < text.size()) text_.resize(2 * (used_ + text.size()));
    std::copy(text.begin(), text.end(), text_.begin() + static_cast<std::ptrdiff_t>(used_));
    spans_[column] = {used_, text.size()};
    used_ += text.size();
  }
  std::vector<char16_t> text_;
  size_t used_ = 0;
  std::vector<Span> spans_;
  Cells cells_;  // views of text_ for the row handed on
};

struct Context {
  FileReader& file;
  AddressMap& map;
  AddressMap& quiet_map;  // for passes that only find the rows again
  RowBudget& budget;
  NoticeCounter& notices;
  std::ostream& out;
  bool section_table_cut = false;  // by the section listing

  // Whether any reader of the section table stopped at its bound.
  bool SectionTableCut() const {
    return section_table_cut || map.SectionTableCut() || quiet_map.SectionTableCut();
  }
};

template <size_t N>
std::vector<TextTable::Column> TextColumns(const std::array<ColumnSpec, N>& specs,
                                           const std::array<size_t, N>& content_widths) {
  std::vector<TextTable::Column> columns;
  for (size_t i = 0; i < N; ++i) columns.push_back({specs[i].header, content_widths[i]});
  return columns;
}

// Usual cell widths: hexadecimal numbers take eight digits; the last column is free.
const std::array<size_t, 6> kSectionWidths = {8, 8, 8, 8, 8, 8};
const std::array<size_t, 6> kDescriptorWidths = {20, 8, 8, 8, 8, 8};
const std::array<size_t, 5> kThunkWidths = {8, 8, 8, 4, 0};
const std::array<size_t, 5> kThunkWidths64 = {8, 8, 16, 4, 0};  // PE32+ thunk values
const std::array<size_t, 4> kExportWidths = {8, 8, 8, 0};

bool ExportDirectoryPresent(FileReader& file) {
  IMAGE_DOS_HEADER dos;
  NtHeaders nt;
  ReadImageHeaders(file, dos, nt);
  return DirectoryPresent(nt.DataDirectory(kDirectoryExport));
}

// "label  key  value" lines, aligned.
// A field that the layout does not have (BaseOfData of PE32+) ends its line at the key.
void WriteFieldLine(std::ostream& out, std::u16string_view label, std::string_view key,
                    std::u16string_view value, bool present = true) {
  constexpr size_t kLabelWidth = 16;
  constexpr size_t kKeyWidth = 23;
  std::u16string line = u"  ";
  line += label;
  line.append(kLabelWidth - std::min(kLabelWidth - 1, DisplayWidth(label)), u' ');
  line.append(key.begin(), key.end());
  if (present) {
    line.append(kKeyWidth - std::min(kKeyWidth - 1, key.size()), u' ');
    line += EscapeControls(value);
  }
  out << ToUtf8(line) << '\n';
}

std::string Heading(std::u16string_view text) {
  return ToUtf8(EscapeControls(text));
}

void TextHeaders(Context& c, const HeaderSummary& summary) {
  if (summary.check != SignatureCheck::kOk) return;
  c.out << "\nheaders:\n";
  for (size_t i = 0; i < kHeaderFields.size(); ++i)
    WriteFieldLine(c.out, kHeaderFields[i].label, kHeaderFields[i].key, summary.texts[i],
                   summary.HasField(i));
}

void TextSections(Context& c) {
  c.out << "\nsections:\n";
  TextTable table(c.out, TextColumns(kSectionColumns, kSectionWidths));
  table.WriteHeader();
  RowCollector rows(kSectionColumns.size(), &c.budget,
                    [&](Row, const Cells& cells) { table.WriteRow(cells); });
  c.section_table_cut = ListSections(c.file, rows);
  rows.Finish();
  c.notices.Unmute();
}

void TextImports(Context& c) {
  c.out << "\nimports:\n";
  TextTable table(c.out, TextColumns(kImportDescriptorColumns, kDescriptorWidths));
  table.WriteHeader();
  RowCollector descriptors(kImportDescriptorColumns.size(), &c.budget,
                           [&](Row, const Cells& cells) { table.WriteRow(cells); });
  ListImportDescriptors(c.file, c.map, descriptors);
  descriptors.Finish();
  c.notices.Unmute();
  if (c.budget.truncated) return;

  // The descriptors again, only to name each one's thunks.
  const bool wide = c.map.Format() == ImageFormat::kPe32Plus;
  TextTable thunk_table(c.out,
                        TextColumns(kImportThunkColumns, wide ? kThunkWidths64 : kThunkWidths));
  RowCollector walk(  // as many as were listed
      kImportDescriptorColumns.size(), descriptors, [&](Row row, const Cells& cells) {
        if (c.budget.truncated) return;
        c.out << "\nthunks of " << row << " " << Heading(cells[0]) << ":\n";
        thunk_table.WriteHeader();
        RowCollector thunks(kImportThunkColumns.size(), &c.budget,
                            [&](Row, const Cells& thunk) { thunk_table.WriteRow(thunk); });
        ListImportThunks(c.file, c.map, row, thunks);
        thunks.Finish();
        c.notices.Unmute();
      });
  ListImportDescriptors(c.file, c.quiet_map, walk);
  walk.Finish();
}

void TextExports(Context& c) {
  c.out << "\nexports:\n";
  if (!ExportDirectoryPresent(c.file)) {
    c.out << "  (none)\n";
    return;
  }
  TextTable table(c.out, TextColumns(kExportColumns, kExportWidths));
  bool header_written = false;
  RowCollector rows(kExportColumns.size(), &c.budget, [&](Row, const Cells& cells) {
    if (!header_written) table.WriteHeader();
    header_written = true;
    table.WriteRow(cells);
  });
  rows.OnField([&](ExportField field, std::u16string_view text) {
    const ExportFieldInfo& info = kExportFields[static_cast<size_t>(field)];
    WriteFieldLine(c.out, info.label, info.key, text);
  });
  ListExports(c.file, c.map, rows);
  rows.Finish();
  c.notices.Unmute();
  if (!header_written) table.WriteHeader();
}

void JsonCells(JsonWriter& json, const Cells& cells) {
  json.StringArray(cells.data(), cells.size());
}

void JsonHeaders(JsonWriter& json, const HeaderSummary& summary) {
  json.Key("headers");
  if (summary.check != SignatureCheck::kOk) {
    json.Null();
    return;
  }
  json.BeginObject();
  for (size_t i = 0; i < kHeaderFields.size(); ++i) {
    json.Key(kHeaderFields[i].key);
    if (summary.HasField(i)) {
      json.String(summary.texts[i]);
    } else {
      json.Null();
    }
  }
  json.EndObject();
}

void JsonSections(Context& c, JsonWriter& json) {
  json.Key("sections");
  json.BeginArray();
  RowCollector rows(kSectionColumns.size(), &c.budget,
                    [&](Row, const Cells& cells) { JsonCells(json, cells); });
  c.section_table_cut = ListSections(c.file, rows);
  rows.Finish();
  c.notices.Unmute();
  json.EndArray();
}

void JsonImports(Context& c, JsonWriter& json) {
  // Every descriptor row counts before any thunk, but each descriptor's object holds its
  // thunks: count the descriptors first, then write them with their thunks.
  RowCollector count(kImportDescriptorColumns.size(), &c.budget, [](Row, const Cells&) {});
  ListImportDescriptors(c.file, c.quiet_map, count);
  count.Finish();
  c.notices.Unmute();

  json.Key("imports");
  json.BeginArray();
  RowCollector descriptors(
      kImportDescriptorColumns.size(), count, [&](Row row, const Cells& cells) {
        json.BeginObject();
        json.Key("row");
        JsonCells(json, cells);
        json.Key("thunks");
        json.BeginArray();
        if (!c.budget.truncated) {
          RowCollector thunks(kImportThunkColumns.size(), &c.budget,
                              [&](Row, const Cells& thunk) { JsonCells(json, thunk); });
          ListImportThunks(c.file, c.map, row, thunks);
          thunks.Finish();
          c.notices.Unmute();
        }
        json.EndArray();
        json.EndObject();
      });
  ListImportDescriptors(c.file, c.map, descriptors);
  descriptors.Finish();
  json.EndArray();
}

void JsonExports(Context& c, JsonWriter& json) {
  json.Key("exports");
  if (!ExportDirectoryPresent(c.file)) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("fields");
  json.BeginObject();
  bool rows_begun = false;
  auto begin_rows = [&] {
    if (rows_begun) return;
    rows_begun = true;
    json.EndObject();
    json.Key("rows");
    json.BeginArray();
  };
  RowCollector rows(kExportColumns.size(), &c.budget, [&](Row, const Cells& cells) {
    begin_rows();
    JsonCells(json, cells);
  });
  rows.OnField([&](ExportField field, std::u16string_view text) {
    json.Key(kExportFields[static_cast<size_t>(field)].key);
    json.String(text);
  });
  ListExports(c.file, c.map, rows);
  rows.Finish();
  c.notices.Unmute();
  begin_rows();
  json.EndArray();
  json.EndObject();
}

}  // namespace

bool ReportSignatureCheck(const HeaderSummary& summary, std::u16string_view display_name,
                          std::ostream& err) {
  if (summary.check == SignatureCheck::kOk) return true;
  const char16_t* text = summary.check == SignatureCheck::kNoMz ? kNoMzText : kNoPeText;
  err << Heading(display_name) << ": " << ToUtf8(text) << '\n';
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
  const uint64_t image_base = TranslationImageBase(summary);

  NoticeCounter notices;
  AddressMap map(file, image_base, [&notices] { notices.Add(); });
  AddressMap quiet_map(file, image_base, [] {});
  RowBudget budget{options.max_rows, notices, out};
  Context c{file, map, quiet_map, budget, notices, out};

  if (options.json) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("file");
    json.String(name);
    if (options.headers) JsonHeaders(json, summary);
    // Once the row limit is reached nothing more is listed, so later tables are left out.
    if (options.sections && !budget.truncated) JsonSections(c, json);
    if (options.imports && !budget.truncated) JsonImports(c, json);
    if (options.exports && !budget.truncated) JsonExports(c, json);
    json.Key("notices");
    json.Number(notices.Count());
    json.Key("truncated");
    json.Bool(budget.truncated || c.SectionTableCut());
    json.EndObject();
    out << '\n';
  } else {
    out << "file: " << Heading(name) << '\n';
    if (options.headers) TextHeaders(c, summary);
    if (options.sections && !budget.truncated) TextSections(c);
    if (options.imports && !budget.truncated) TextImports(c);
    if (options.exports && !budget.truncated) TextExports(c);
    out << "\nnotices: " << notices.Count() << '\n';
    if (budget.truncated || c.SectionTableCut()) out << "truncated\n";
    out << '\n';
  }
  out.flush();
  // Every listing has stopped at its first row after the failure; nothing more is said.
  if (!out) return kDumpWriteError;

  if (budget.truncated) {
    err << Heading(name) << ": stopped after " << options.max_rows << " rows (--max-rows)\n";
    status = kDumpTruncated;
  }
  if (c.SectionTableCut()) {
    err << Heading(name) << ": " << ToUtf8(kSectionTableCutText) << '\n';
    status = kDumpTruncated;
  }
  return status;
}

}  // namespace orv
