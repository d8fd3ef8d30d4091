#include "viewers/fingerprint_viewer.h"

#include <array>
#include <vector>

#include "listings/fingerprints/fingerprint_session.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"

namespace {

// One list per fingerprint table, IDC_FINGERPRINT_FIRST onwards in the registry's order.
constexpr size_t kLists = IDC_FINGERPRINT_LAST - IDC_FINGERPRINT_FIRST + 1;
std::array<VirtualList, kLists> fingerprint_lists;
std::array<const orv::TableEntry*, kLists> fingerprint_tables;

void ListFingerprints() {
  // One session for all of them: the notices are said once each, and the tables share
  // one reading of the file.
  ImageSession session;
  std::vector<orv::FingerprintSession::Listing> listings;
  for (const orv::TableEntry* table : fingerprint_tables) {
    if (table != nullptr) listings.push_back(table->listing.rows);
  }
  orv::FingerprintSession fingerprints(session.Image(), listings);
  for (size_t i = 0; i < kLists; ++i) {
    if (fingerprint_tables[i] == nullptr) continue;
    const auto listing = fingerprint_tables[i]->listing.rows;
    FillList(session, fingerprint_lists[i], [&](orv::ImageContext&, orv::RowSink& rows) {
      return fingerprints.List(listing, rows);
    });
  }
}

INT_PTR OnInitDialog(HWND window) {
  size_t next = 0;
  fingerprint_tables.fill(nullptr);
  for (const orv::TableEntry& table : orv::Tables()) {
    if (!table.fingerprint || next == kLists) continue;
    HWND list = GetDlgItem(window, IDC_FINGERPRINT_FIRST + static_cast<int>(next));
    if (!fingerprint_lists[next].SetUp(list, table.columns.specs, table.columns.count)) {
      return FALSE;
    }
    fingerprint_tables[next++] = &table;
  }
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen()) RunFill(window, ListFingerprints);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK FingerprintViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      for (VirtualList& list : fingerprint_lists) {
        if (list.OnNotify(*reinterpret_cast<const NMHDR*>(lparam))) return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      // The rows go with the window.
      for (VirtualList& list : fingerprint_lists) list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
