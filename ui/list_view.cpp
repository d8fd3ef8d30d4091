#include "ui/list_view.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <string>

#include "ui/wide.h"

bool SetUpReportList(HWND list, const orv::ColumnSpec* columns, size_t count) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (size_t i = 0; i < count; ++i) {
    wchar_t header[32] = {};
    std::u16string_view text = columns[i].header;
    for (size_t k = 0; k < text.size() && k + 1 < std::size(header); ++k) header[k] = text[k];
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = columns[i].width;
    column.pszText = header;
    column.iSubItem = static_cast<int>(i);
    if (SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) == -1) {
      return false;
    }
  }
  return true;
}

ListViewRows::ListViewRows(HWND list) : list_(list) {
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
}

ListViewRows::~ListViewRows() {
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

bool ListViewRows::Row(const orv::CellView* cells, size_t count) {
  const uint64_t row = rows_++;
  if (count > 0) InsertRow(row, cells[0]);
  for (size_t i = 1; i < count; ++i) SetCell(row, static_cast<int>(i), cells[i]);
  return true;
}

void ListViewRows::InsertRow(uint64_t row, std::u16string_view column0) {
  // A list view counts its rows in an int; a row past that has no place in it.
  if (row > INT_MAX) return;
  std::wstring text = ToWide(column0);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  item.iItem = static_cast<int>(row);
  item.pszText = text.data();
  SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ListViewRows::SetCell(uint64_t row, int column, std::u16string_view text) {
  if (row > INT_MAX) return;
  std::wstring wide = ToWide(text);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void ListViewRows::DeleteAllRows() {
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  rows_ = 0;
}

void ListViewRows::ExpectRows(uint64_t count) {
  const auto rows = static_cast<WPARAM>(std::min<uint64_t>(count, INT_MAX));
  SendMessageW(list_, LVM_SETITEMCOUNT, rows, 0);
}
