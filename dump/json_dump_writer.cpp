// The dump as one JSON object per file and line: the headers as an object, each table as
// an array of rows, each row an array of its cells.
#include <memory>

#include "dump/dump_writer.h"
#include "listings/json_writer.h"

namespace orv {

namespace {

class JsonDumpWriter final : public DumpWriter {
 public:
  explicit JsonDumpWriter(std::ostream& out) : out_(out), json_(out) {}

  void BeginFile(CellView name) override {
    json_.BeginObject();
    json_.Key("file");
    json_.String(name);
  }

  void Summary(const TableEntry& table, const HeaderSummary& summary,
               const SummaryNotes& notes) override {
    json_.Key(table.names.key);
    if (summary.check != SignatureCheck::kOk) {
      json_.Null();
      return;
    }
    json_.BeginObject();
    for (size_t i = 0; i < kHeaderFields.size(); ++i) {
      json_.Key(kHeaderFields[i].key);
      if (summary.HasField(i)) {
        json_.String(summary.texts[i]);
      } else {
        json_.Null();
      }
    }
    for (size_t i = 0; i < kSummaryNoteFields.size(); ++i) {
      if (notes.texts[i].empty()) continue;
      json_.Key(kSummaryNoteFields[i].key);
      json_.String(notes.texts[i]);
    }
    json_.EndObject();
  }

  void BeginRows(const TableEntry& table) override {
    json_.Key(table.names.key);
    json_.BeginArray();
    rows_ = true;
  }
  void EndRows() override { json_.EndArray(); }

  // Each descriptor's object holds its thunks, so its row is written with them.
  void BeginDescriptors(const TableEntry& table) override {
    json_.Key(table.names.key);
    json_.BeginArray();
    rows_ = false;
  }
  void EndDescriptors() override {}
  bool NestsThunks() const override { return true; }
  void BeginThunks(uint64_t, const CellView* descriptor, size_t count, bool) override {
    json_.BeginObject();
    json_.Key("row");
    json_.StringArray(descriptor, count);
    json_.Key("thunks");
    json_.BeginArray();
    rows_ = true;
  }
  void EndThunks() override {
    json_.EndArray();
    json_.EndObject();
    rows_ = false;
  }
  void EndDescriptorTable() override { json_.EndArray(); }

  void BeginExports(const TableEntry& table) override {
    json_.Key(table.names.key);
    fields_open_ = false;
    rows_ = false;
    export_rows_ = true;
  }
  void ExportField(orv::ExportField field, CellView text) override {
    if (!fields_open_) {
      fields_open_ = true;
      json_.BeginObject();
      json_.Key("fields");
      json_.BeginObject();
    }
    json_.Key(kExportFields[static_cast<size_t>(field)].key);
    json_.String(text);
  }
  void EndExports(bool present) override {
    export_rows_ = false;
    if (!present) {
      json_.Null();
      return;
    }
    BeginExportRows();
    json_.EndArray();
    json_.EndObject();
  }

  void Row(const CellView* cells, size_t count) override {
    BeginExportRows();
    if (!rows_) return;
    // An export row has a fifth cell, the forwarder's target or null.
    const size_t nulls = export_rows_ && count < kExportRowCells ? kExportRowCells - count : 0;
    json_.StringArray(cells, count, nulls);
  }

  void EndFile(uint64_t notices, bool truncated, const SectionTableCut& cut) override {
    // Only a table that ran past the end of the file has the key, so that other lines
    // stay as they were.
    if (cut.left_out > 0) {
      json_.Key("section_headers_past_end");
      json_.Number(cut.left_out);
    }
    json_.Key("notices");
    json_.Number(notices);
    json_.Key("truncated");
    json_.Bool(truncated);
    json_.EndObject();
    out_ << '\n';
  }

 private:
  // The export rows follow the fields: the fields' object ends at the first row.
  void BeginExportRows() {
    if (!fields_open_) return;
    fields_open_ = false;
    json_.EndObject();
    json_.Key("rows");
    json_.BeginArray();
    rows_ = true;
  }

  std::ostream& out_;
  JsonWriter json_;
  bool rows_ = false;         // rows go out now (not the descriptor rows)
  bool fields_open_ = false;  // the export fields' object is open
  bool export_rows_ = false;  // the rows are those of the export table
};

}  // namespace

std::unique_ptr<DumpWriter> MakeJsonWriter(std::ostream& out) {
  return std::make_unique<JsonDumpWriter>(out);
}

}  // namespace orv
