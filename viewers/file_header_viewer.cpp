#include "viewers/file_header_viewer.h"

#include "listings/header_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"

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

}  // namespace

INT_PTR CALLBACK FileHeaderViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return field_list.OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      field_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
