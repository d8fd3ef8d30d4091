#include "viewers/import_viewer.h"

#include <commctrl.h>

#include "image/image_context.h"
#include "listings/delay_import_listing.h"
#include "listings/import_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/window_layout.h"

namespace {

// The viewer's upper list of descriptors (1041) and lower list of thunks (1040).
VirtualList upper_list;
VirtualList lower_list;
// The upper list's ordinary libraries; the delay-loaded ones follow them.
uint64_t ordinary_libraries = 0;

void ListImportDescriptors() {
  if (!FileIsOpen()) return;
  FillList(upper_list, [](orv::ImageContext& image, orv::CellTable& rows) {
    orv::ListingResult result = orv::ListImportDescriptors(image, rows);
    ordinary_libraries = result.rows;
    if (!result.stopped) {
      const orv::ListingResult delayed = orv::ListDelayImportLibraries(image, rows);
      result.rows += delayed.rows;
      result.failed_translations += delayed.failed_translations;
      result.stopped = delayed.stopped;
    }
    return result;
  });
}

void ListImportThunks(uint64_t row) {
  if (!FileIsOpen()) return;
  FillList(lower_list, [row](orv::ImageContext& image, orv::CellTable& rows) {
    return row < ordinary_libraries
               ? orv::ListImportThunks(image, row, rows)
               : orv::ListDelayImportThunks(image, row - ordinary_libraries, rows);
  });
}

INT_PTR OnInitDialog(HWND window) {
  if (!upper_list.SetUp(GetDlgItem(window, IDC_IMPORT_UPPER_LIST), orv::kImportDescriptorColumns)) {
    return FALSE;
  }
  RunFill(window, ListImportDescriptors);
  if (!lower_list.SetUp(GetDlgItem(window, IDC_IMPORT_LOWER_LIST), orv::kImportThunkColumns)) {
    return FALSE;
  }
  // The functions, of which there are more, take the larger share of what the window gains.
  const Anchor anchors[] = {
      {IDC_IMPORT_UPPER_LIST, 0, 0, 1, 0.3f},
      {IDC_IMPORT_LOWER_LIST, 0, 0.3f, 1, 1},
  };
  AnchorControls(window, anchors);
  return TRUE;
}

// A click on a library lists its functions: the row's own, wherever the sort and the
// filter show it.
INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (header.code != static_cast<UINT>(NM_CLICK) || header.idFrom != IDC_IMPORT_UPPER_LIST) {
    return FALSE;
  }
  const uint64_t row = upper_list.RowAt(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  if (row != UINT64_MAX) RunFill(window, [row] { ListImportThunks(row); });
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK ImportViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      upper_list.Clear();
      lower_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
