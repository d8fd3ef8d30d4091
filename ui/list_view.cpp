#include "ui/list_view.h"

#include <algorithm>
#include <climits>
#include <string>

#include "ui/clipboard.h"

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

bool VirtualList::SetUp(HWND list, const orv::ColumnSpec* columns, size_t count) {
  list_ = list;
  headers_.clear();
  for (size_t i = 0; i < count; ++i) {
    const std::u16string_view header = columns[i].header;
    headers_.emplace_back(header.begin(), header.end());
  }
  table_ = NewTable();
  SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
  return SetUpReportList(list, columns, count);
}

bool VirtualList::SetColumns(const orv::ColumnSpec* columns, size_t count) {
  SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
  while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  return SetUp(list_, columns, count);
}

std::unique_ptr<orv::CellTable> VirtualList::NewTable() const {
  return std::make_unique<orv::CellTable>(headers_.size());
}

void VirtualList::Show(std::unique_ptr<orv::CellTable> table) {
  table_ = std::move(table);
  // The table holds at most kMaxWindowRows rows, far below what an int counts.
  const auto rows = static_cast<WPARAM>(std::min<uint64_t>(table_->Rows(), INT_MAX));
  // Selection and focus belong to the rows before.
  SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
  SendMessageW(list_, LVM_SETITEMCOUNT, rows, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void VirtualList::Grown() {
  const auto rows = static_cast<WPARAM>(std::min<uint64_t>(table_->Rows(), INT_MAX));
  SendMessageW(list_, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
}

bool VirtualList::OnNotify(const NMHDR& header) {
  if (list_ == nullptr || header.hwndFrom != list_) return false;
  if (header.code == LVN_GETDISPINFOW) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) {
      return true;
    }
    const orv::CellView cell =
        item.iItem < 0 || item.iSubItem < 0
            ? orv::CellView{}
            : table_->Cell(static_cast<uint64_t>(item.iItem), static_cast<size_t>(item.iSubItem));
    const size_t length = std::min<size_t>(cell.size(), static_cast<size_t>(item.cchTextMax) - 1);
    std::copy(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(length), item.pszText);
    item.pszText[length] = L'\0';
    return true;
  }
  if (header.code == LVN_KEYDOWN) {
    const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
    if ((GetKeyState(VK_CONTROL) & 0x8000) == 0) return true;
    if (key == 'A') {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED;
      state.state = LVIS_SELECTED;
      SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&state));
    } else if (key == 'C') {
      CopySelectedRows();
    }
    return true;
  }
  return false;
}

void VirtualList::CopySelectedRows() const {
  // The column headers, then each selected row: cells split by tabs, lines by CR LF.
  std::wstring text;
  auto add_line = [&text](auto cell_of, size_t count) {
    for (size_t column = 0; column < count; ++column) {
      if (column > 0) text += L'\t';
      const auto cell = cell_of(column);
      text.append(cell.begin(), cell.end());
    }
    text += L"\r\n";
  };
  add_line([this](size_t column) -> const std::wstring& { return headers_[column]; },
           headers_.size());
  for (LRESULT row = SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
       row >= 0;
       row = SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)) {
    add_line(
        [this, row](size_t column) { return table_->Cell(static_cast<uint64_t>(row), column); },
        headers_.size());
  }
  CopyTextToClipboard(GetParent(list_), text);
}
