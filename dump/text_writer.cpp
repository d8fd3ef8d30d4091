// The dump as aligned text: the windows' column headers over each table, the fields as
// "label  key  value" lines, and control characters shown as \xNN.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dump/dump_writer.h"
#include "dump/text_table.h"
#include "image/text.h"
#include "listings/delay_import_listing.h"
#include "listings/header_listing.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"

namespace orv {

namespace {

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
const std::array<size_t, 9> kDelayDescriptorWidths = {20, 8, 8, 8, 8, 8, 8, 8, 8};
// The longest field names: IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP, MajorOperatingSystemVersion.
const std::array<size_t, 3> kFileHeaderWidths = {34, 8, 0};
const std::array<size_t, 3> kOptionalHeaderWidths = {27, 16, 0};
const std::array<size_t, 4> kDirectoryWidths = {8, 8, 8, 0};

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

  void Headers(const HeaderSummary& summary) override {
    if (summary.check != SignatureCheck::kOk) return;
    out_ << "\nheaders:\n";
    for (size_t i = 0; i < kHeaderFields.size(); ++i)
      WriteFieldLine(out_, kHeaderFields[i].label, kHeaderFields[i].key, summary.texts[i],
                     summary.HasField(i));
  }

  void BeginSections() override { BeginTable("sections", kSectionColumns, kSectionWidths); }
  void EndSections() override {}

  void BeginImports(ImportTable table) override {
    delay_ = table == ImportTable::kDelayImports;
    if (delay_) {
      BeginTable("delay imports", kDelayImportDescriptorColumns, kDelayDescriptorWidths);
    } else {
      BeginTable("imports", kImportDescriptorColumns, kDescriptorWidths);
    }
  }
  void EndDescriptors() override {}
  bool WritesEveryDescriptor() const override { return false; }
  void BeginThunks(uint64_t index, const CellView* descriptor, size_t, bool wide) override {
    out_ << (delay_ ? "\ndelay thunks of " : "\nthunks of ") << index << " " << Shown(descriptor[0])
         << ":\n";
    table_.emplace(out_, TextColumns(kImportThunkColumns, wide ? kThunkWidths64 : kThunkWidths));
    table_->WriteHeader();
  }
  void EndThunks() override {}
  void EndImports() override {}

  void BeginExports() override {
    out_ << "\nexports:\n";
    table_.emplace(out_, TextColumns(kExportColumns, kExportWidths));
    export_header_ = false;
  }
  void ExportField(orv::ExportField field, CellView text) override {
    const ExportFieldInfo& info = kExportFields[static_cast<size_t>(field)];
    WriteFieldLine(out_, info.label, info.key, text);
  }
  void EndExports(bool present) override {
    if (!present) {
      out_ << "  (none)\n";
      return;
    }
    WriteExportHeader();
  }

  void BeginRows(RowTable table) override {
    switch (table) {
      case RowTable::kFileHeader:
        BeginTable("file header", kFileHeaderColumns, kFileHeaderWidths);
        break;
      case RowTable::kOptionalHeader:
        BeginTable("optional header", kOptionalHeaderColumns, kOptionalHeaderWidths);
        break;
      case RowTable::kDirectories:
        BeginTable("directories", kDirectoryColumns, kDirectoryWidths);
        break;
    }
  }
  void EndRows() override {}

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
  template <size_t N>
  void BeginTable(const char* title, const std::array<ColumnSpec, N>& columns,
                  const std::array<size_t, N>& widths) {
    out_ << '\n' << title << ":\n";
    table_.emplace(out_, TextColumns(columns, widths));
    table_->WriteHeader();
  }
  // The export table's header follows its fields: before its first row, or at its end.
  void WriteExportHeader() {
    if (export_header_) return;
    export_header_ = true;
    table_->WriteHeader();
  }

  std::ostream& out_;
  std::optional<TextTable> table_;
  bool export_header_ = true;  // false only between an export table's fields and rows
  bool delay_ = false;         // the descriptors are those of the delay-load table
};

}  // namespace

std::unique_ptr<DumpWriter> MakeTextWriter(std::ostream& out) {
  return std::make_unique<TextWriter>(out);
}

}  // namespace orv
