#include "viewers/export_viewer.h"

#include <array>

#include "listings/export_listing.h"
#include "listings/file_map/byte_targets.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/hex_viewer.h"

namespace {

// The viewer's list of functions (1053).
VirtualList export_list;

// The edit of each field, in the fields' order (orv::ExportField).
constexpr std::array<int, orv::kExportFieldCount> kFieldControls = {
    IDC_EXPORT_OFFSET,
    IDC_EXPORT_CHARACTERISTICS,
    IDC_EXPORT_BASE,
    IDC_EXPORT_NAME,
    IDC_EXPORT_NAME_STRING,
    IDC_EXPORT_NUMBER_OF_FUNCTIONS,
    IDC_EXPORT_NUMBER_OF_NAMES,
    IDC_EXPORT_ADDRESS_OF_FUNCTIONS,
    IDC_EXPORT_ADDRESS_OF_NAMES,
    IDC_EXPORT_ADDRESS_OF_NAME_ORDINALS,
};

// The viewer's edits and the rows of its list, as the listing writes them.
class ExportWindow final : public orv::ExportSink {
 public:
  ExportWindow(HWND window, orv::CellTable& rows) : window_(window), rows_(rows) {}

  void Field(orv::ExportField field, orv::CellView text) override {
    SetDlgItemTextW(window_, kFieldControls[static_cast<size_t>(field)], ToWide(text).c_str());
  }
  bool Row(const orv::CellView* cells, size_t count) override { return rows_.Row(cells, count); }
  void ExpectRows(uint64_t count) override { rows_.ExpectRows(count); }
  uint64_t RowsLeft() const override { return rows_.RowsLeft(); }

 private:
  HWND window_;
  // Borrowed from the fill, which keeps the table alive until the listing has returned.
  orv::CellTable& rows_;
};

void ListExports(HWND window) {
  // A session needs an open file; without one the dialog stays empty.
  if (!FileIsOpen()) return;
  FillList(export_list, [window](orv::ImageContext& image, orv::CellTable& rows) {
    ExportWindow view(window, rows);
    return orv::ListExports(image, view);
  });
}

// Row n is entry n of the export address table, wherever the sort shows it.
FindBytes AddressEntryOf(uint64_t row) {
  return [row](orv::ImageContext& image) { return orv::ExportAddressBytes(image, row); };
}

INT_PTR OnInitDialog(HWND window) {
  TitleWithOpenImage(window);
  if (!export_list.SetUp(GetDlgItem(window, IDC_EXPORT_LIST), orv::kExportColumns)) return FALSE;
  export_list.SetRowOpener(
      [window](uint64_t row) { OpenHexViewerAt(window, AddressEntryOf(row)); });
  export_list.SetRowCommands([window](uint64_t row) {
    std::vector<VirtualList::RowCommand> commands;
    AddHexViewCommand(commands, window, kHexViewCommandText, AddressEntryOf(row));
    return commands;
  });
  // A forwarder's target, past the columns, goes into the rows' JSON as the dump's does.
  export_list.KeepCells(orv::kExportRowCells);
  // The fields keep their places; the list takes what the window gains.
  const Anchor anchors[] = {{IDC_EXPORT_LIST, 0, 0, 1, 1}};
  AnchorControls(window, anchors);
  for (int edit : kFieldControls) SendDlgItemMessageW(window, edit, EM_SETREADONLY, TRUE, 0);
  RunFill(window, [window] { ListExports(window); });
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK ExportViewerProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_CLOSE:
      // The rows go with the window.
      export_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
