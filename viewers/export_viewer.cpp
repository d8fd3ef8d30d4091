#include "viewers/export_viewer.h"

#include "listings/export_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/wide.h"

namespace {

// The viewer's list of functions (1053).
VirtualList export_list;

int FieldControl(orv::ExportField field) {
  switch (field) {
    case orv::ExportField::kOffset:
      return IDC_EXPORT_OFFSET;
    case orv::ExportField::kCharacteristics:
      return IDC_EXPORT_CHARACTERISTICS;
    case orv::ExportField::kBase:
      return IDC_EXPORT_BASE;
    case orv::ExportField::kName:
      return IDC_EXPORT_NAME;
    case orv::ExportField::kNameString:
      return IDC_EXPORT_NAME_STRING;
    case orv::ExportField::kNumberOfFunctions:
      return IDC_EXPORT_NUMBER_OF_FUNCTIONS;
    case orv::ExportField::kNumberOfNames:
      return IDC_EXPORT_NUMBER_OF_NAMES;
    case orv::ExportField::kAddressOfFunctions:
      return IDC_EXPORT_ADDRESS_OF_FUNCTIONS;
    case orv::ExportField::kAddressOfNames:
      return IDC_EXPORT_ADDRESS_OF_NAMES;
    case orv::ExportField::kAddressOfNameOrdinals:
      return IDC_EXPORT_ADDRESS_OF_NAME_ORDINALS;
  }
  return 0;
}

// The viewer's edits and its list, as the listing writes them.
class ExportWindow final : public orv::ExportSink {
 public:
  explicit ExportWindow(HWND window) : window_(window), fill_(export_list) {}

  void Field(orv::ExportField field, orv::CellView text) override {
    SetDlgItemTextW(window_, FieldControl(field), ToWide(text).c_str());
  }
  bool Row(const orv::CellView* cells, size_t count) override {
    return fill_.Rows().Row(cells, count);
  }
  void ExpectRows(uint64_t count) override { fill_.Rows().ExpectRows(count); }

 private:
  HWND window_;
  ListFill fill_;
};

void ListExports(HWND window) {
  if (!FileIsOpen()) return;
  ImageSession session;
  orv::ListingResult result;
  {
    ExportWindow view(window);
    result = orv::ListExports(session.File(), session.Map(), view);
  }
  session.ReportListing(result);
}

INT_PTR OnInitDialog(HWND window) {
  if (!export_list.SetUp(GetDlgItem(window, IDC_EXPORT_LIST), orv::kExportColumns)) return FALSE;
  for (int edit = IDC_EXPORT_OFFSET; edit <= IDC_EXPORT_ADDRESS_OF_NAMES; ++edit) {
    SendDlgItemMessageW(window, edit, EM_SETREADONLY, TRUE, 0);
  }
  RunFill(window, [window] { ListExports(window); });
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK ExportViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return export_list.OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      export_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
