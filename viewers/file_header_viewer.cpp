#include "viewers/file_header_viewer.h"

#include <commctrl.h>

#include "listings/header_listing.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "viewers/table_viewer.h"

namespace {

// The fields and the flags (1056).
VirtualList field_list;

// Read afresh from the open file at every opening, as every viewer reads.
void ListHeader() {
  FillList(field_list, orv::ListFileHeader);
}

INT_PTR OnInitDialog(HWND window) {
  if (!field_list.SetUp(GetDlgItem(window, IDC_FILE_HEADER_LIST), orv::kFileHeaderColumns)) {
    return FALSE;
  }
  if (FileIsOpen()) RunFill(window, ListHeader);
  return TRUE;
}

// A double-click on the row of PointerToSymbolTable or NumberOfSymbols opens the symbol
// table that they name in the generic table window, as a directory's row opens its table.
INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (field_list.OnNotify(header)) return TRUE;
  if (header.code != static_cast<UINT>(NM_DBLCLK) || header.idFrom != IDC_FILE_HEADER_LIST) {
    return FALSE;
  }
  const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  if (row < 0) return TRUE;
  const orv::CellView field = field_list.Table().Cell(static_cast<uint64_t>(row), 0);
  const orv::TableEntry* symbols = orv::TableOfKey("symbols");
  if ((field == u"PointerToSymbolTable" || field == u"NumberOfSymbols") && symbols != nullptr) {
    ShowTableViewer(window, *symbols);
  }
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK FileHeaderViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      field_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
