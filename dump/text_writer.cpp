// The dump as aligned text: the windows' column headers over each table, the fields as
// "label  key  value" lines, and control characters shown as \xNN.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dump/dump_writer.h"
#include "dump/text_table.h"
#include "image/text.h"
#include "listings/import_listing.h"

namespace orv {

namespace {

// The columns of `columns` at their usual text widths; a PE32+ image's thunk values take
// sixteen digits.
std::vector<TextTable::Column> TextColumns(const ColumnSpec* columns, size_t count,
                                           bool wide_thunks = false) {
  std::vector<TextTable::Column> text_columns;
  for (size_t i = 0; i < count; ++i) {
    const bool wide = wide_thunks && i == static_cast<size_t>(kThunkValueColumn);
    text_columns.push_back(
        {columns[i].header, wide ? kWideThunkValueTextWidth : columns[i].text_width});
  }
  return text_columns;
}

// "label  key  value" lines, aligned. A field that the layout does not have (BaseOfData
// of PE32+) ends its line at the key.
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

class TextWriter final : public DumpWriter {
 public:
  explicit TextWriter(std::ostream& out) : out_(out) {}

  void BeginFile(CellView name) override { out_ << "file: " << Shown(name) << '\n'; }

  void Summary(const TableEntry& table, const HeaderSummary& summary,
               const SummaryNotes& notes) override {
    if (summary.check != SignatureCheck::kOk) return;
    out_ << '\n' << table.names.title << ":\n";
    for (size_t i = 0; i < kHeaderFields.size(); ++i)
      WriteFieldLine(out_, kHeaderFields[i].label, kHeaderFields[i].key, summary.texts[i],
                     summary.HasField(i));
    for (size_t i = 0; i < kSummaryNoteFields.size(); ++i) {
      if (!notes.texts[i].empty())
        WriteFieldLine(out_, kSummaryNoteFields[i].label, kSummaryNoteFields[i].key,
                       notes.texts[i]);
    }
  }

  void BeginRows(const TableEntry& table) override { BeginTable(table); }
  void EndRows() override {}

  void BeginDescriptors(const TableEntry& table) override {
    thunks_title_ = table.listing.thunks_title;
    BeginTable(table);
  }
  void EndDescriptors() override {}
  bool NestsThunks() const override { return false; }
  void BeginThunks(uint64_t index, const CellView* descriptor, size_t, bool wide) override {
    out_ << '\n' << thunks_title_ << ' ' << index << ' ' << Shown(descriptor[0]) << ":\n";
    table_.emplace(out_, TextColumns(kImportThunkColumns.data(), kImportThunkColumns.size(), wide));
    table_->WriteHeader();
  }
  void EndThunks() override {}
  void EndDescriptorTable() override {}

  // The export table's header line waits for its fields.
  void BeginExports(const TableEntry& table) override {
    BeginTable(table, false);
    export_header_ = false;
  }
  void ExportField(orv::ExportField field, CellView text) override {
    const ExportFieldInfo& info = kExportFields[static_cast<size_t>(field)];
    WriteFieldLine(out_, info.label, info.key, text);
  }
  void EndExports(bool present) override {
    if (!present) {
      // No header line for a table that is not there, and none later either.
      export_header_ = true;
      out_ << "  (none)\n";
      return;
    }
    WriteExportHeader();
  }

  void Row(const CellView* cells, size_t count) override {
    WriteExportHeader();
    table_->WriteRow(cells, count);
  }

  // The cut section table is told on stderr only, as the windows tell it in a notice.
  void EndFile(uint64_t notices, bool truncated, const SectionTableCut& /*cut*/) override {
    out_ << "\nnotices: " << notices << '\n';
    if (truncated) out_ << "truncated\n";
    out_ << '\n';
  }

 private:
  // The table's heading and columns, and its header line unless `header` is false.
  void BeginTable(const TableEntry& table, bool header = true) {
    out_ << '\n' << table.names.title << ":\n";
    table_.emplace(out_, TextColumns(table.columns.specs, table.columns.count));
    if (header) table_->WriteHeader();
  }
  // The export table's header follows its fields: before its first row, or at its end.
  void WriteExportHeader() {
    if (export_header_) return;
    export_header_ = true;
    table_->WriteHeader();
  }

  std::ostream& out_;
  std::optional<TextTable> table_;
  bool export_header_ = true;      // false only between an export table's fields and rows
  const char* thunks_title_ = "";  // of the descriptor table begun last
};

}  // namespace

std::unique_ptr<DumpWriter> MakeTextWriter(std::ostream& out) {
  return std::make_unique<TextWriter>(out);
}

}  // namespace orv
