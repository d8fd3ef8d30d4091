// A list's column widths, and the tooltip of a cell that its column cuts.
#include <algorithm>
#include <string>

#include "ui/list_view.h"

namespace {

// No column grows past this many pixels: a cell wider shows in the tooltip.
constexpr int kMaxFittedWidth = 600;
// What the list adds to a text's width on both sides of a cell (a little more in the
// first column, whose text is indented), and of a header, which also leaves room for the
// sort's arrow, so that a sort cuts no header.
constexpr int kCellPadding = 16;
constexpr int kFirstCellPadding = 20;
constexpr int kHeaderPadding = 16;

int CellPadding(int column) {
  return column == 0 ? kFirstCellPadding : kCellPadding;
}
constexpr wchar_t kArrowRoom[] = L" ▼";

}  // namespace

int VirtualList::TextWidth(std::wstring_view text) const {
  const std::wstring terminated(text);
  return static_cast<int>(
      SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(terminated.c_str())));
}

std::wstring VirtualList::CellText(int index, int column) const {
  const uint64_t row = RowAt(index);
  if (row == UINT64_MAX || column < 0) return {};
  const orv::CellView cell = table_->Cell(row, static_cast<size_t>(column));
  return std::wstring(cell.begin(), cell.end());
}

void VirtualList::FitColumn(int column) const {
  if (list_ == nullptr || column < 0 || column >= static_cast<int>(headers_.size())) return;
  int width = TextWidth(headers_[static_cast<size_t>(column)] + kArrowRoom) + kHeaderPadding;
  const auto fit = [&](uint64_t index) {
    if (width < kMaxFittedWidth) {
      width = std::max(width,
                       TextWidth(CellText(static_cast<int>(index), column)) + CellPadding(column));
    }
  };
  const uint64_t shown = order_.Shown();
  for (uint64_t index = 0; index < std::min(shown, kFittedRows); ++index) fit(index);
  const auto top = static_cast<uint64_t>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
  const auto page = static_cast<uint64_t>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
  for (uint64_t index = std::max(top, kFittedRows); index < std::min(shown, top + page + 1);
       ++index) {
    fit(index);
  }
  SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
               MAKELPARAM(std::min(width, kMaxFittedWidth), 0));
}

bool VirtualList::CellIsCut(int index, int column) const {
  const std::wstring text = CellText(index, column);
  if (text.empty()) return false;
  const auto width =
      static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  return TextWidth(text) + CellPadding(column) > width;
}

void VirtualList::TrackTip(LPARAM point) {
  LVHITTESTINFO hit{};
  hit.pt = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  if (SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0) {
    hit.iItem = hit.iSubItem = -1;
  }
  if (hit.iItem == tip_row_ && hit.iSubItem == tip_column_) return;
  tip_row_ = hit.iItem;
  tip_column_ = hit.iSubItem;
  // The tooltip asks for the new cell's text when it shows again.
  SendMessageW(tip_, TTM_POP, 0, 0);
}

const wchar_t* VirtualList::TipText() {
  tip_text_.clear();
  if (CellIsCut(tip_row_, tip_column_)) tip_text_ = CellText(tip_row_, tip_column_);
  return tip_text_.c_str();
}
