// Report lists on list-view controls: the columns from a table of {header, width}, and
// the rows of a fill held in a table of cells behind a virtual list (LVS_OWNERDATA), which
// asks for the cells it draws. Every list of the program is a VirtualList and behaves
// alike: it sorts by a header click, filters by the box above it, saves, copies, fits its
// columns and shows a cut cell whole in a tooltip.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listings/cell_table.h"
#include "listings/row_order.h"
#include "listings/row_sink.h"
#include "listings/table_save.h"

// Gives `list` full-row selection and grid lines, then inserts the columns, column i
// at index i as sub-item i, left-aligned. False as soon as the list refuses a column;
// the columns after it are not inserted.
bool SetUpReportList(HWND list, const orv::ColumnSpec* columns, size_t count);

template <size_t N>
bool SetUpReportList(HWND list, const std::array<orv::ColumnSpec, N>& columns) {
  return SetUpReportList(list, columns.data(), N);
}

// Shows the context menu `menu` at `at` (screen coordinates), owned by `owner`, and
// returns the chosen entry's identifier, or 0.
int ChooseMenuCommand(HMENU menu, HWND owner, POINT at);
// What a list's context menu is shown with: ChooseMenuCommand. A test seam only; the
// window tests choose an entry here as a click would.
extern decltype(&ChooseMenuCommand) ChooseFromMenu;

// A column fits its header and the cells of this many rows from the top, as many more
// spread over the rest, and those in view.
inline constexpr uint64_t kFittedRows = 200;

// The numbers of the controls that a list puts above itself: its filter box and the
// count of rows beside it ("N / M 行"), from the list's own number.
int FilterBoxId(int list_id);
int RowCountId(int list_id);

// A virtual list view and the rows it shows, for every list of the program alike:
// - a click on a column's header sorts the rows by it (numbers by value, text ignoring
//   case, stably), a second click the other way, and the header shows the direction;
// - the filter box above the list (Ctrl+F) shows only the rows that contain its text,
//   ignoring case, within the sort; Esc clears it;
// - Ctrl+C copies the selected rows as shown, with the headers, Ctrl+A selects all,
//   Ctrl+S saves the rows shown as TSV, CSV or JSON through the save dialog;
// - the context menu copies the cell under the click or the selected rows, selects all,
//   saves, and offers the window's own commands for the row (SetRowCommands);
// - a double-click on a row, or Enter on the focused one, opens it (SetRowOpener);
// - the columns fit their header and the widest of their first rows at each fill, up to
//   a bound, and a double-click on a divider fits that column; a cell cut at its
//   column's width shows whole in a tooltip.
// It sees its list's messages and its window's through subclasses of both; the window's
// procedure need not hand it anything.
class VirtualList {
 public:
  // An entry that a window adds to a row's context menu: its text and what it does.
  struct RowCommand {
    std::wstring text;
    std::function<void()> run;
  };
  // The window's entries for row `row` of Table() (the listing's own numbering, whatever
  // the sort); none by default. The hook by which a list that knows where a row lies in
  // the file can open the hex view there.
  using RowCommands = std::function<std::vector<RowCommand>(uint64_t row)>;
  // What a double-click on row `row` of Table() does, and Enter on the focused row; with
  // none, Enter goes to the window as in any dialog.
  using RowOpener = std::function<void(uint64_t row)>;

  // Sets up `list` as SetUpReportList does, puts the filter box above it (the list gives
  // up that strip of its place) and shows no row; false as SetUpReportList.
  template <size_t N>
  bool SetUp(HWND list, const std::array<orv::ColumnSpec, N>& columns) {
    return SetUp(list, columns.data(), N);
  }
  bool SetUp(HWND list, const orv::ColumnSpec* columns, size_t count);
  // The table keeps `cells` cells of each row, past the columns too, and JSON pads a row
  // that has fewer with nulls up to that many: as the dump's export rows, whose fifth cell
  // is a forwarder's target or null. Call after SetUp.
  void KeepCells(size_t cells) { kept_cells_ = cells; }
  void SetRowCommands(RowCommands commands) { row_commands_ = std::move(commands); }
  void SetRowOpener(RowOpener open) { row_opener_ = std::move(open); }
  // Puts `columns` in place of the list's columns, with no row and no sort (the filter
  // box keeps its text): a list that shows one table or another.
  bool SetColumns(const orv::ColumnSpec* columns, size_t count);

  // An empty table for a fill, with the list's columns.
  std::unique_ptr<orv::CellTable> NewTable() const;
  // Shows `table`'s rows in place of the ones before, in the list's sort and filter.
  void Show(std::unique_ptr<orv::CellTable> table);
  void Clear() { Show(NewTable()); }

  HWND Window() const { return list_; }
  const orv::CellTable& Table() const { return *table_; }
  // The row of Table() that the list shows at `index`; UINT64_MAX for an index it does
  // not show.
  uint64_t RowAt(int index) const;
  // The table shown, for a fill that adds rows to it as they come; Grown() then shows
  // them, where the list stands, in its sort and filter.
  orv::CellTable& Rows() { return *table_; }
  void Grown();

  // What the header, the keys and the menu do.
  void SortBy(int column);
  void CopySelectedRows() const;
  void SelectAll() const;
  void Save();

 private:
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR id, DWORD_PTR self);

  // The headers of `columns`, no sort and an empty table.
  void TakeColumns(const orv::ColumnSpec* columns, size_t count);
  bool OnKey(WPARAM key);
  // Opens the row shown at `index`, when there is one and an opener.
  void Open(int index);
  void ApplyFilter();
  // The order or the filter changed: the list's count, its selection, the row count.
  void Reshow(uint64_t focused_row);
  void ShowSortInHeader(int previous) const;
  // Answers `header` when it comes from this list: the text of a cell it asks for, a
  // header click and, with an opener, a double-click. False for any other notification.
  bool OnNotify(const NMHDR& header);
  // "N / M 行" beside the filter box.
  void ShowCount() const;
  void ShowMenu(LPARAM where);
  void PlaceFilterBar() const;
  // Sets each column (or only column `only`) to fit its header and its cells among the
  // first rows and those in view, up to the bound.
  void FitColumns(int only = -1) const;
  int TextWidth(std::wstring_view text) const;
  bool CellIsCut(int index, int column) const;
  void MakeTip();
  void TrackTip(LPARAM point);
  const wchar_t* TipText();
  std::wstring CellText(int index, int column) const;

  HWND list_ = nullptr;
  HWND window_ = nullptr;
  HWND box_ = nullptr;
  HWND box_label_ = nullptr;
  HWND count_ = nullptr;
  HWND tip_ = nullptr;
  int bar_height_ = 0;
  std::vector<std::u16string> headers_;
  size_t kept_cells_ = 0;
  std::unique_ptr<orv::CellTable> table_;
  orv::RowOrder order_;
  int sort_column_ = -1;
  bool ascending_ = true;
  RowCommands row_commands_;
  RowOpener row_opener_;
  // The cell under the mouse, which the tooltip shows when it is cut.
  int tip_row_ = -1;
  int tip_column_ = -1;
  std::wstring tip_text_;
};

// The rows of one fill: a fresh table, which the list shows when the fill ends, however
// it ends, so that a fill that fails part way shows the rows it has.
class ListFill {
 public:
  explicit ListFill(VirtualList& list) : list_(list), table_(list.NewTable()) {}
  ~ListFill() { list_.Show(std::move(table_)); }
  ListFill(const ListFill&) = delete;
  ListFill& operator=(const ListFill&) = delete;

  orv::CellTable& Rows() { return *table_; }

 private:
  VirtualList& list_;
  std::unique_ptr<orv::CellTable> table_;
};
