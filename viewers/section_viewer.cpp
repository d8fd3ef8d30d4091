/*
 * Runs a modal dialog around one file-level list: opening it sets up the columns and fills the
 * rows, notifications go to the list, and closing empties it.
 */
#include "viewers/section_viewer.h"

#include "listings/section_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"

namespace {

// The viewer's list (1039).
VirtualList section_list;

void ListSections() {
  FillList(section_list, orv::ListSections);
}

INT_PTR OnInitDialog(HWND window) {
  if (!section_list.SetUp(GetDlgItem(window, IDC_SECTION_LIST), orv::kSectionColumns)) {
    return FALSE;
  }
  // With no file open the dialog still appears, with its columns but no rows.
  if (FileIsOpen()) RunFill(window, ListSections);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK SectionViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return section_list.OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      section_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      // FALSE leaves the message to the dialog manager's default handling.
      return FALSE;
  }
}
