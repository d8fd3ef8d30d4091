#include "viewers/import_viewer.h"

#include <commctrl.h>

#include "image/image_context.h"
#include "listings/delay_import_listing.h"
#include "listings/import_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"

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

// A PE32+ thunk value has 16 digits: its column widens, and the function names' column
// gives up that width, so that the columns still fit the list and no horizontal scroll
// bar comes and goes. PE32 keeps the columns as they are.
void FitThunkValueColumn(bool wide) {
  const int value = wide ? orv::kWideThunkValueWidth : orv::kImportThunkColumns[2].width;
  const int function =
      orv::kImportThunkColumns[4].width - (value - orv::kImportThunkColumns[2].width);
  SendMessageW(lower_list.Window(), LVM_SETCOLUMNWIDTH, orv::kThunkValueColumn, value);
  SendMessageW(lower_list.Window(), LVM_SETCOLUMNWIDTH, 4, function);
}

void ListImportThunks(uint64_t row) {
  if (!FileIsOpen()) return;
  FillList(lower_list, [row](orv::ImageContext& image, orv::CellTable& rows) {
    // The image was read at the opening too, but the file may have changed since.
    FitThunkValueColumn(image.Format() == orv::ImageFormat::kPe32Plus);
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
  // The lower list's columns fit the image's thunks before the window first shows.
  if (FileIsOpen()) {
    RunFill(window, [] {
      ImageSession session;
      FitThunkValueColumn(session.Image().Format() == orv::ImageFormat::kPe32Plus);
    });
  }
  return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (upper_list.OnNotify(header) || lower_list.OnNotify(header)) return TRUE;
  if (header.code != static_cast<UINT>(NM_CLICK) || header.idFrom != IDC_IMPORT_UPPER_LIST) {
    return FALSE;
  }
  int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  if (row >= 0) RunFill(window, [row] { ListImportThunks(static_cast<uint64_t>(row)); });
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
