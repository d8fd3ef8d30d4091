#include "viewers/import_viewer.h"

#include <commctrl.h>

#include "listings/import_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"

HWND ImportUpperList = nullptr;
HWND ImportLowerList = nullptr;

namespace {

void ListImportDescriptors() {
  if (!FileIsOpen()) return;
  ImageSession session;
  orv::ListingResult result;
  {
    ListViewRows upper(ImportUpperList);
    result = orv::ListImportDescriptors(session.File(), session.Map(), upper);
  }
  session.ReportListing(result);
}

void ListImportThunks(uint64_t row) {
  if (!FileIsOpen()) return;
  ImageSession session;
  orv::ListingResult result;
  {
    ListViewRows lower(ImportLowerList);
    lower.DeleteAllRows();
    result = orv::ListImportThunks(session.File(), session.Map(), row, lower);
  }
  // A PE32+ thunk value has 16 digits; the column keeps its own width for PE32.
  const bool wide = session.Map().Format() == orv::ImageFormat::kPe32Plus;
  SendMessageW(ImportLowerList, LVM_SETCOLUMNWIDTH, orv::kThunkValueColumn,
               wide ? orv::kWideThunkValueWidth : orv::kImportThunkColumns[2].width);
  session.ReportListing(result);
}

INT_PTR OnInitDialog(HWND window) {
  ImportUpperList = GetDlgItem(window, IDC_IMPORT_UPPER_LIST);
  if (!SetUpReportList(ImportUpperList, orv::kImportDescriptorColumns)) return FALSE;
  RunFill(window, ListImportDescriptors);
  ImportLowerList = GetDlgItem(window, IDC_IMPORT_LOWER_LIST);
  if (!SetUpReportList(ImportLowerList, orv::kImportThunkColumns)) return FALSE;
  return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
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
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
