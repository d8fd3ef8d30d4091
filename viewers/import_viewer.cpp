#include "viewers/import_viewer.h"

#include <commctrl.h>

#include "image/hex.h"
#include "image/image_context.h"
#include "listings/delay_import_listing.h"
#include "listings/file_map/byte_targets.h"
#include "listings/import_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/window_layout.h"
#include "viewers/hex_viewer.h"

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

// A library's descriptor and its thunk array, ordinary or delay-loaded, by its row.
FindBytes DescriptorOf(uint64_t row) {
  return [row, ordinary = ordinary_libraries](orv::ImageContext& image) {
    return row < ordinary ? orv::ImportDescriptorBytes(image, row)
                          : orv::DelayImportDescriptorBytes(image, row - ordinary);
  };
}

FindBytes ThunkArrayOf(uint64_t row) {
  return [row, ordinary = ordinary_libraries](orv::ImageContext& image) {
    return row < ordinary ? orv::ImportThunkArrayBytes(image, row)
                          : orv::DelayImportNameTableBytes(image, row - ordinary);
  };
}

// A function's thunk, at the RVA of its row's first cell, named after the function.
FindBytes ThunkOf(uint64_t row) {
  const orv::CellTable& rows = lower_list.Table();
  const std::optional<uint32_t> rva = orv::ParseHexStrict(rows.Cell(row, 0));
  const orv::CellView function = rows.Cell(row, 4);
  return [rva, name = u"thunk " + std::u16string(function)](
             orv::ImageContext& image) -> std::optional<orv::ByteTarget> {
    if (!rva) return std::nullopt;
    return orv::ThunkBytes(image, *rva, name);
  };
}

void SetUpRowLinks(HWND window) {
  upper_list.SetRowOpener([window](uint64_t row) { OpenHexViewerAt(window, DescriptorOf(row)); });
  upper_list.SetRowCommands([window](uint64_t row) {
    std::vector<VirtualList::RowCommand> commands;
    AddHexViewCommand(commands, window, L"在十六进制中查看描述符(&H)", DescriptorOf(row));
    AddHexViewCommand(commands, window, L"在十六进制中查看 thunk 数组(&T)", ThunkArrayOf(row));
    return commands;
  });
  lower_list.SetRowOpener([window](uint64_t row) { OpenHexViewerAt(window, ThunkOf(row)); });
  lower_list.SetRowCommands([window](uint64_t row) {
    std::vector<VirtualList::RowCommand> commands;
    AddHexViewCommand(commands, window, kHexViewCommandText, ThunkOf(row));
    return commands;
  });
}

INT_PTR OnInitDialog(HWND window) {
  TitleWithOpenImage(window);
  if (!upper_list.SetUp(GetDlgItem(window, IDC_IMPORT_UPPER_LIST), orv::kImportDescriptorColumns)) {
    return FALSE;
  }
  RunFill(window, ListImportDescriptors);
  if (!lower_list.SetUp(GetDlgItem(window, IDC_IMPORT_LOWER_LIST), orv::kImportThunkColumns)) {
    return FALSE;
  }
  SetUpRowLinks(window);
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
