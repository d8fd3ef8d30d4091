#include "viewers/section_viewer.h"

#include "listings/section_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"

HWND SectionList = nullptr;

namespace {

void ListSections() {
  ImageSession session;
  orv::ListingResult result;
  {
    ListViewRows rows(SectionList);
    result = orv::ListSections(session.File(), rows);
  }
  session.ReportListing(result);
}

INT_PTR OnInitDialog(HWND window) {
  SectionList = GetDlgItem(window, IDC_SECTION_LIST);
  if (!SetUpReportList(SectionList, orv::kSectionColumns)) return FALSE;
  if (FileIsOpen()) RunFill(window, ListSections);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK SectionViewerProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
