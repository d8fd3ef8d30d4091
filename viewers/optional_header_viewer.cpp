#include "viewers/optional_header_viewer.h"

#include <commctrl.h>

#include "image/pe_format.h"
#include "listings/header_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "viewers/export_viewer.h"
#include "viewers/import_viewer.h"

namespace {

// The fields (1054) and the data directories (1055).
VirtualList field_list;
VirtualList directory_list;

// Read afresh from the open file at every opening, as every viewer reads.
void ListHeader() {
  ImageSession session;
  orv::ListingResult result;
  {
    ListFill fill(field_list);
    result = orv::ListOptionalHeader(session.File(), fill.Rows());
  }
  session.ReportListing(result);
  {
    ListFill fill(directory_list);
    result = orv::ListDataDirectories(session.File(), session.Map(), fill.Rows());
  }
  session.ReportListing(result);
}

INT_PTR OnInitDialog(HWND window) {
  if (!field_list.SetUp(GetDlgItem(window, IDC_OPTIONAL_HEADER_LIST),
                        orv::kOptionalHeaderColumns) ||
      !directory_list.SetUp(GetDlgItem(window, IDC_DIRECTORY_LIST), orv::kDirectoryColumns)) {
    return FALSE;
  }
  if (FileIsOpen()) RunFill(window, ListHeader);
  return TRUE;
}

// A double-click on the export or the import directory's row opens that viewer over this
// window; row i is entry i.
INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (field_list.OnNotify(header) || directory_list.OnNotify(header)) return TRUE;
  if (header.code != static_cast<UINT>(NM_DBLCLK) || header.idFrom != IDC_DIRECTORY_LIST) {
    return FALSE;
  }
  const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  if (row == orv::kDirectoryExport) {
    DialogBoxParamW(Instance, MAKEINTRESOURCEW(IDD_EXPORT_VIEWER), window, ExportViewerProc, 0);
  } else if (row == orv::kDirectoryImport) {
    DialogBoxParamW(Instance, MAKEINTRESOURCEW(IDD_IMPORT_VIEWER), window, ImportViewerProc, 0);
  }
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK OptionalHeaderViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      field_list.Clear();
      directory_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
