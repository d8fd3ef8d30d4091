#include "ui/list_view.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <new>
#include <string>

#include "ui/fill_guard.h"
#include "ui/wide.h"

namespace {

// The controls above a list are numbered from its own number.
constexpr int kFilterBoxOffset = 0x4000;
constexpr int kRowCountOffset = 0x5000;
constexpr int kFilterLabelOffset = 0x6000;

// The strip above a list, in dialog units: its height, and the widths of its label, box
// and row count, right-aligned over the list.
constexpr int kBarHeight = 14;
constexpr int kBoxHeight = 12;
constexpr int kLabelWidth = 20;
constexpr int kBoxWidth = 100;
constexpr int kMinBoxWidth = 30;
constexpr int kCountWidth = 72;
constexpr int kGap = 4;

// Dialog units as pixels of `window`.
SIZE DialogUnits(HWND window, int x, int y) {
  RECT rect = {0, 0, x, y};
  MapDialogRect(window, &rect);
  return {rect.right, rect.bottom};
}

RECT PlaceIn(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool ControlHeld() {
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

bool IsKeyMessage(LPARAM lparam, WPARAM key) {
  const auto* message = reinterpret_cast<const MSG*>(lparam);
  return message != nullptr && message->message == WM_KEYDOWN && message->wParam == key;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

int FilterBoxId(int list_id) {
  return list_id + kFilterBoxOffset;
}

int RowCountId(int list_id) {
  return list_id + kRowCountOffset;
}

bool SetUpReportList(HWND list, const orv::ColumnSpec* columns, size_t count) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (size_t i = 0; i < count; ++i) {
    wchar_t header[32] = {};
    std::u16string_view text = columns[i].header;
    // Stops after 31 units, so the last zero of the initialiser stays as the end: a 40-unit header
    // loses its final 9.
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

void VirtualList::TakeColumns(const orv::ColumnSpec* columns, size_t count) {
  headers_.clear();
  for (size_t i = 0; i < count; ++i) headers_.emplace_back(columns[i].header);
  sort_column_ = -1;
  ascending_ = true;
  order_.Reset(0);
  table_ = NewTable();
  SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
}

bool VirtualList::SetColumns(const orv::ColumnSpec* columns, size_t count) {
  while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
  }
  TakeColumns(columns, count);
  const bool set_up = SetUpReportList(list_, columns, count);
  Reshow(UINT64_MAX);
  return set_up;
}

bool VirtualList::SetUp(HWND list, const orv::ColumnSpec* columns, size_t count) {
  list_ = list;
  window_ = GetParent(list);
  kept_cells_ = 0;
  row_commands_ = nullptr;
  row_opener_ = nullptr;
  TakeColumns(columns, count);
  if (!SetUpReportList(list, columns, count)) return false;

  // The filter bar takes the strip at the top of the list's place.
  const auto id = reinterpret_cast<UINT_PTR>(this);
  const int list_id = GetDlgCtrlID(list);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  const auto font =
      reinterpret_cast<WPARAM>(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)));
  const auto make = [&](const wchar_t* type, const wchar_t* text, DWORD style, int offset) {
    HWND control = CreateWindowExW(
        0, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(list_id + offset)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, font, FALSE);
    // After the list in the tab order: the list keeps the window's first focus, and Tab
    // goes from the rows to the box.
    SetWindowPos(control, list_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
  };
  box_label_ = make(L"Static", L"筛选:", SS_RIGHT, kFilterLabelOffset);
  box_ = make(L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kFilterBoxOffset);
  count_ = make(L"Static", L"0 / 0 行", SS_LEFT | SS_NOPREFIX, kRowCountOffset);
  bar_height_ = DialogUnits(window_, 0, kBarHeight).cy;
  SetWindowSubclass(list_, ListProc, id, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(window_, WindowProc, id, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(box_, BoxProc, id, reinterpret_cast<DWORD_PTR>(this));
  const RECT place = PlaceIn(window_, list_);
  SetWindowPos(list_, nullptr, place.left, place.top + bar_height_, place.right - place.left,
               std::max<LONG>(0, place.bottom - place.top - bar_height_),
               SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceFilterBar();

  tip_ = nullptr;
  tip_row_ = tip_column_ = -1;
  return true;
}

std::unique_ptr<orv::CellTable> VirtualList::NewTable() const {
  return std::make_unique<orv::CellTable>(std::max(headers_.size(), kept_cells_));
}

void VirtualList::Show(std::unique_ptr<orv::CellTable> table) {
  table_ = std::move(table);
  order_.Reset(table_->Rows());
  if (list_ == nullptr) return;
  try {
    if (sort_column_ >= 0) order_.Sort(*table_, static_cast<size_t>(sort_column_), ascending_);
    order_.Filter(*table_, headers_.size(), FromWide(TextOf(box_).c_str()));
  } catch (const std::bad_alloc&) {
    // No room to sort or filter: the rows show as the listing gave them.
    order_.Reset(table_->Rows());
  }
  Reshow(UINT64_MAX);
  if (table_->Rows() > 0) FitColumns();
}

void VirtualList::Grown() {
  if (list_ == nullptr) return;
  const uint64_t before = order_.Total();
  order_.Grow(*table_, headers_.size());
  const auto shown = static_cast<WPARAM>(std::min<uint64_t>(order_.Shown(), INT_MAX));
  SendMessageW(list_, LVM_SETITEMCOUNT, shown, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  // Sorted or filtered, the new rows may fall among the old ones.
  if (sort_column_ >= 0 || GetWindowTextLengthW(box_) > 0) InvalidateRect(list_, nullptr, FALSE);
  ShowCount();
  // The columns fit the first rows as they come.
  if (before < kFittedRows && order_.Total() > before) FitColumns();
}

uint64_t VirtualList::RowAt(int index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= order_.Shown()) return UINT64_MAX;
  return order_.RowAt(static_cast<uint64_t>(index));
}

bool VirtualList::OnNotify(const NMHDR& header) {
  if (list_ == nullptr || header.hwndFrom != list_) return false;
  if (header.code == LVN_GETDISPINFOW) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) {
      return true;
    }
    const uint64_t row = RowAt(item.iItem);
    const orv::CellView cell = row == UINT64_MAX || item.iSubItem < 0
                                   ? orv::CellView{}
                                   : table_->Cell(row, static_cast<size_t>(item.iSubItem));
    const size_t length = std::min<size_t>(cell.size(), static_cast<size_t>(item.cchTextMax) - 1);
    std::copy(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(length), item.pszText);
    item.pszText[length] = L'\0';
    return true;
  }
  if (header.code == static_cast<UINT>(NM_DBLCLK) && row_opener_) {
    Open(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    return true;
  }
  if (header.code == LVN_COLUMNCLICK) {
    const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
    RunFill(window_, [this, column] { SortBy(column); });
    return true;
  }
  return false;
}

void VirtualList::SortBy(int column) {
  if (column < 0 || column >= static_cast<int>(headers_.size())) return;
  const int previous = sort_column_;
  ascending_ = column == sort_column_ ? !ascending_ : true;
  sort_column_ = column;
  const uint64_t focused = RowAt(static_cast<int>(
      SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
  HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  order_.Sort(*table_, static_cast<size_t>(column), ascending_);
  SetCursor(cursor);
  ShowSortInHeader(previous);
  Reshow(focused);
}

void VirtualList::ApplyFilter() {
  const uint64_t focused = RowAt(static_cast<int>(
      SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
  order_.Filter(*table_, headers_.size(), FromWide(TextOf(box_).c_str()));
  Reshow(focused);
}

void VirtualList::Reshow(uint64_t focused_row) {
  // Selection and focus belong to the order before. A count of 0 drops them at once, where
  // clearing the state of every row would visit each of a million.
  SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
  // The table holds at most kMaxWindowRows rows, far below what an int counts.
  const auto shown = static_cast<WPARAM>(std::min<uint64_t>(order_.Shown(), INT_MAX));
  SendMessageW(list_, LVM_SETITEMCOUNT, shown, LVSICF_NOSCROLL);
  // The row that had the focus keeps it where it is shown now.
  const uint64_t index = focused_row == UINT64_MAX ? order_.Shown() : order_.IndexOf(focused_row);
  if (index < order_.Shown()) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  }
  ShowCount();
  InvalidateRect(list_, nullptr, TRUE);
}

void VirtualList::ShowCount() const {
  wchar_t count[64];
  std::swprintf(count, std::size(count), L"%llu / %llu 行",
                static_cast<unsigned long long>(order_.Shown()),
                static_cast<unsigned long long>(order_.Total()));
  SetWindowTextW(count_, count);
}

void VirtualList::ShowSortInHeader(int previous) const {
  const auto set_header = [this](int column, std::wstring text) {
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = text.data();
    SendMessageW(list_, LVM_SETCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
  };
  if (previous >= 0 && previous != sort_column_)
    set_header(previous, ToWide(headers_[static_cast<size_t>(previous)]));
  set_header(sort_column_,
             ToWide(headers_[static_cast<size_t>(sort_column_)]) + (ascending_ ? L" ▲" : L" ▼"));
}

void VirtualList::PlaceFilterBar() const {
  const RECT list = PlaceIn(window_, list_);
  const SIZE unit = DialogUnits(window_, 4, 8);  // four dialog units across, eight down
  const auto across = [&unit](int units) { return MulDiv(units, unit.cx, 4); };
  const auto down = [&unit](int units) { return MulDiv(units, unit.cy, 8); };
  const int top = list.top - bar_height_;
  const int count_left = std::max<int>(list.left, list.right - across(kCountWidth));
  const int box_right = count_left - across(kGap);
  const int room = box_right - across(kLabelWidth + kGap) - list.left;
  const int box_width = std::max(across(kMinBoxWidth), std::min(across(kBoxWidth), room));
  const int box_left = box_right - box_width;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(box_label_, nullptr, box_left - across(kGap + kLabelWidth), top + down(3),
               across(kLabelWidth), down(8), flags);
  SetWindowPos(box_, nullptr, box_left, top + down(1), box_width, down(kBoxHeight), flags);
  SetWindowPos(count_, nullptr, count_left + across(kGap), top + down(3),
               list.right - count_left - across(kGap), down(8), flags);
}

void VirtualList::Open(int index) {
  const uint64_t row = RowAt(index);
  if (row == UINT64_MAX || !row_opener_) return;
  // The opener may run a window whose list is this one's no more once it returns.
  const RowOpener open = row_opener_;
  RunFill(window_, [&open, row] { open(row); });
}

bool VirtualList::OnKey(WPARAM key) {
  if (key == VK_ESCAPE && !ControlHeld() && GetWindowTextLengthW(box_) > 0) {
    SetWindowTextW(box_, L"");
    return true;
  }
  if (key == VK_RETURN && !ControlHeld() && row_opener_) {
    Open(static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
    return true;
  }
  if (!ControlHeld()) return false;
  switch (key) {
    case 'A':
      SelectAll();
      return true;
    case 'C':
      CopySelectedRows();
      return true;
    case 'F':
      SetFocus(box_);
      SendMessageW(box_, EM_SETSEL, 0, -1);
      return true;
    case 'S':
      RunFill(window_, [this] { Save(); });
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK VirtualList::ListProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR id, DWORD_PTR self_data) {
  auto& self = *reinterpret_cast<VirtualList*>(self_data);
  switch (message) {
    case WM_KEYDOWN:
      if (self.OnKey(wparam)) return 0;
      break;
    case WM_GETDLGCODE:
      // Esc clears the filter rather than reaching the window, and Enter opens the focused
      // row where the window opens rows; else both reach the window, which Esc closes.
      if ((IsKeyMessage(lparam, VK_ESCAPE) && GetWindowTextLengthW(self.box_) > 0) ||
          (IsKeyMessage(lparam, VK_RETURN) && self.row_opener_)) {
        return DefSubclassProc(window, message, wparam, lparam) | DLGC_WANTMESSAGE;
      }
      break;
    case WM_CHAR:
      // Enter as a character: the list would look for a row that starts with it.
      if (wparam == VK_RETURN && self.row_opener_) return 0;
      break;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lparam);
      // The list would size the column to all its rows, asking for every cell.
      if (header.code == HDN_DIVIDERDBLCLICKW || header.code == HDN_DIVIDERDBLCLICKA) {
        self.FitColumns(reinterpret_cast<const NMHEADERW&>(header).iItem);
        return 0;
      }
      if (header.code == TTN_GETDISPINFOW && header.hwndFrom == self.tip_) {
        reinterpret_cast<NMTTDISPINFOW*>(lparam)->lpszText = const_cast<wchar_t*>(self.TipText());
        return 0;
      }
      break;
    }
    case WM_MOUSEMOVE:
      self.TrackTip(lparam);
      break;
    case WM_WINDOWPOSCHANGED: {
      const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
      self.PlaceFilterBar();
      if (self.tip_ != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = window;
        tool.uId = 1;
        GetClientRect(window, &tool.rect);
        SendMessageW(self.tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
      }
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, ListProc, id);
      self.list_ = self.box_ = self.box_label_ = self.count_ = self.tip_ = nullptr;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK VirtualList::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR id, DWORD_PTR self_data) {
  auto& self = *reinterpret_cast<VirtualList*>(self_data);
  switch (message) {
    case WM_NOTIFY:
      if (self.OnNotify(*reinterpret_cast<const NMHDR*>(lparam))) return 0;
      break;
    case WM_CONTEXTMENU:
      // The list hands its right click, or the menu key, to its window.
      if (self.list_ != nullptr && reinterpret_cast<HWND>(wparam) == self.list_) {
        RunFill(window, [&self, lparam] { self.ShowMenu(lparam); });
        return 0;
      }
      break;
    case WM_COMMAND:
      if (self.box_ != nullptr && reinterpret_cast<HWND>(lparam) == self.box_ &&
          HIWORD(wparam) == EN_CHANGE) {
        RunFill(window, [&self] { self.ApplyFilter(); });
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, WindowProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK VirtualList::BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR self_data) {
  auto& self = *reinterpret_cast<VirtualList*>(self_data);
  switch (message) {
    case WM_GETDLGCODE:
      // Esc clears the box and Enter goes to the rows, rather than either reaching the
      // window; Esc in an empty box closes the window, as it does anywhere else in it.
      if ((IsKeyMessage(lparam, VK_ESCAPE) && GetWindowTextLengthW(window) > 0) ||
          IsKeyMessage(lparam, VK_RETURN)) {
        return DefSubclassProc(window, message, wparam, lparam) | DLGC_WANTMESSAGE;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN || wparam == VK_DOWN) {
        SetFocus(self.list_);
        return 0;
      }
      if (wparam == VK_ESCAPE) {
        SetWindowTextW(window, L"");
        return 0;
      }
      if (ControlHeld() && (wparam == 'A' || wparam == 'F')) {
        SendMessageW(window, EM_SETSEL, 0, -1);
        return 0;
      }
      if (ControlHeld() && wparam == 'S') {
        RunFill(self.window_, [&self] { self.Save(); });
        return 0;
      }
      break;
    case WM_CHAR:
      // The keys above, as characters: no beep.
      if (wparam == VK_ESCAPE || wparam == VK_RETURN || wparam == 1 || wparam == 6 ||
          wparam == 19) {
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, BoxProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}
