// Aligned text tables for a terminal, written row by row as they arrive.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Control characters (U+0000..U+001F, U+007F..U+009F) as \xNN, and the separators and
// bidirectional controls that reorder a line (U+2028..U+202E, U+2066..U+2069) as \uNNNN,
// so that a crafted name cannot drive the terminal or disguise itself; everything else as
// it is.
std::u16string EscapeControls(std::u16string_view text);
// The same into `out`, in place of what it held.
void EscapeControls(std::u16string_view text, std::u16string& out);
// A text as the dump shows it on a terminal: escaped so, in UTF-8.
std::string Shown(std::u16string_view text);

// Columns a text takes in a terminal: wide (CJK) characters take two.
size_t DisplayWidth(std::u16string_view text);

// A table whose columns start at fixed positions: each column is as wide as the larger
// of its header and its usual content. A longer cell pushes the rest of its row to the
// right without moving the other rows.
class TextTable {
 public:
  struct Column {
    std::u16string_view header;
    size_t content_width;  // the usual width of a cell
  };
  TextTable(std::ostream& out, const std::vector<Column>& columns);

  void WriteHeader();
  // Escapes the cells and writes them as one line; missing cells are empty.
  void WriteRow(const std::u16string_view* cells, size_t count);

 private:
  void WriteLine(const std::u16string_view* cells, size_t count);

  std::ostream& out_;
  std::vector<std::u16string_view> headers_;
  std::vector<size_t> starts_;  // the column at which each column begins
  // The escaped cells of the row being written and its line, kept from row to row for
  // their room.
  std::vector<std::u16string> escaped_;
  std::vector<std::u16string_view> views_;
  std::u16string line_;
  std::string bytes_;
};

}  // namespace orv
