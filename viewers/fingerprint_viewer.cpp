#include "viewers/fingerprint_viewer.h"

#include <array>
#include <vector>

#include "listings/fingerprints/fingerprint_session.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/window_layout.h"

namespace {

// One list per fingerprint table, IDC_FINGERPRINT_FIRST onwards in the registry's order.
constexpr size_t kLists = IDC_FINGERPRINT_LAST - IDC_FINGERPRINT_FIRST + 1;
std::array<VirtualList, kLists> fingerprint_lists;
std::array<const orv::TableEntry*, kLists> fingerprint_tables;

// The lists whose rows are few keep their height; the overlay and the anomalies, the
// entropy and the Rich header share what the window gains, a third each. Each heading
// stays over its list, and the right half's over the right half.
constexpr float kThird = 1.0f / 3, kTwoThirds = 2.0f / 3;
constexpr Anchor kAnchors[] = {
    {IDC_FINGERPRINT_FILE_HASHES, 0, 0, 1, 0},
    {IDC_FINGERPRINT_IMPHASH, 0, 0, 0.5f, 0},
    {IDC_FINGERPRINT_CHECKSUM, 0.5f, 0, 1, 0},
    {IDC_FINGERPRINT_OVERLAY, 0, 0, 0.5f, kThird},
    {IDC_FINGERPRINT_ANOMALIES, 0.5f, 0, 1, kThird},
    {IDC_FINGERPRINT_ENTROPY, 0, kThird, 1, kTwoThirds},
    {IDC_FINGERPRINT_RICH_HEADER, 0, kTwoThirds, 1, 1},
    {IDC_FINGERPRINT_AUTHENTICODE, 0, 1, 1, 1},
    {IDC_FINGERPRINT_HEADING_FIRST + 2, 0.5f, 0, 0.5f, 0},
    {IDC_FINGERPRINT_HEADING_FIRST + 7, 0.5f, 0, 0.5f, 0},
    {IDC_FINGERPRINT_HEADING_FIRST + 4, 0, kThird, 0, kThird},
    {IDC_FINGERPRINT_HEADING_FIRST + 5, 0, kTwoThirds, 0, kTwoThirds},
    {IDC_FINGERPRINT_HEADING_FIRST + 6, 0, 1, 0, 1},
};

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
  TitleWithOpenImage(window);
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
  AnchorControls(window, kAnchors);
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen()) RunFill(window, ListFingerprints);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK FingerprintViewerProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_CLOSE:
      // The rows go with the window.
      for (VirtualList& list : fingerprint_lists) list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
