#include "listings/table_save.h"

#include <algorithm>
#include <array>

#include "base/utf.h"
#include "listings/json_writer.h"

namespace orv {

namespace {

constexpr size_t kFlushBytes = 64 * 1024;

// Lines of cells in one of the text formats, gathered in a buffer that goes to the
// stream whenever it has grown past kFlushBytes.
class TextLines {
 public:
  TextLines(SaveFormat format, std::ostream& out) : format_(format), out_(out) {
    // The byte order mark.
    buffer_ = "\xEF\xBB\xBF";
  }
  ~TextLines() { Flush(); }
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  void Cell(size_t column, CellView text) {
    if (column > 0) buffer_ += format_ == SaveFormat::kTsv ? '\t' : ',';
    if (format_ == SaveFormat::kTsv) {
      Append(text, [](char16_t c) { return c == u'\t' || c == u'\r' || c == u'\n' ? u' ' : c; });
      return;
    }
    const bool quoted = text.find_first_of(u",\"\r\n") != CellView::npos;
    if (quoted) buffer_ += '"';
    for (size_t start = 0;;) {
      const size_t quote = text.find(u'"', start);
      Append(text.substr(start, quote == CellView::npos ? CellView::npos : quote + 1 - start),
             [](char16_t c) { return c; });
      if (quote == CellView::npos) break;
      buffer_ += '"';  // a quote inside a quoted cell is doubled
      start = quote + 1;
    }
    if (quoted) buffer_ += '"';
  }

  void EndLine() {
    buffer_ += "\r\n";
    if (buffer_.size() >= kFlushBytes) Flush();
  }

 private:
  // `text` as UTF-8, each code unit passed through `map` first; ASCII goes byte by byte.
  template <typename Map>
  void Append(CellView text, Map map) {
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] < 0x80) {
        buffer_ += static_cast<char>(map(text[i++]));
        continue;
      }
      size_t end = i;
      while (end < text.size() && text[end] >= 0x80) ++end;
      AppendUtf8(text.substr(i, end - i), buffer_);
      i = end;
    }
  }

  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  SaveFormat format_;
  std::ostream& out_;
  std::string buffer_;
};

void SaveText(SaveFormat format, const CellTable& table, const RowOrder& order,
              const std::vector<std::u16string>& headers, std::ostream& out) {
  TextLines lines(format, out);
  for (size_t column = 0; column < headers.size(); ++column) lines.Cell(column, headers[column]);
  lines.EndLine();
  for (uint64_t index = 0; index < order.Shown() && out; ++index) {
    const uint64_t row = order.RowAt(index);
    for (size_t column = 0; column < headers.size(); ++column) {
      lines.Cell(column, table.Cell(row, column));
    }
    lines.EndLine();
  }
}

void SaveJson(const CellTable& table, const RowOrder& order, size_t json_cells, std::ostream& out) {
  {
    JsonWriter json(out);
    json.BeginArray();
    std::vector<CellView> cells(table.Columns());
    for (uint64_t index = 0; index < order.Shown() && out; ++index) {
      const uint64_t row = order.RowAt(index);
      const size_t count = table.CellCount(row);
      for (size_t column = 0; column < count; ++column) cells[column] = table.Cell(row, column);
      json.StringArray(cells.data(), count, json_cells > count ? json_cells - count : 0);
    }
    json.EndArray();
  }
  out << '\n';
}

}  // namespace

void SaveRows(SaveFormat format, const CellTable& table, const RowOrder& order,
              const SavedColumns& columns, std::ostream& out) {
  if (format == SaveFormat::kJson) {
    SaveJson(table, order, columns.json_cells, out);
  } else {
    SaveText(format, table, order, *columns.headers, out);
  }
}

}  // namespace orv
