#include "tools/address_calculator.h"

#include <cstdint>
#include <string>

#include "image/address_conversion.h"
#include "image/hex.h"
#include "image/text.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

// The address fields hold at most this many code units that are read, plus the zero.
constexpr int kTextBuffer = 32;

void EnableControl(HWND window, int control, bool enable) {
  EnableWindow(GetDlgItem(window, control), enable ? TRUE : FALSE);
}

void OnInitDialog(HWND window) {
  CheckRadioButton(window, IDC_CALC_VA_RADIO, IDC_CALC_OFFSET_RADIO, IDC_CALC_RVA_RADIO);
  EnableControl(window, IDC_CALC_OFFSET, false);
  EnableControl(window, IDC_CALC_VA, false);
  EnableControl(window, IDC_CALC_RVA, true);
  EnableControl(window, IDC_CALC_LOCATION, false);
}

// The kind of address typed is whichever field is enabled first; 0 when none is.
int ActiveField(HWND window) {
  for (int field : {IDC_CALC_VA, IDC_CALC_RVA, IDC_CALC_OFFSET}) {
    if (IsWindowEnabled(GetDlgItem(window, field))) return field;
  }
  return 0;
}

void SetField(HWND window, int control, std::u16string_view text) {
  SetDlgItemTextW(window, control, ToWide(text).c_str());
}

void Convert(HWND window) {
  if (!FileIsOpen()) return;
  const int field = ActiveField(window);
  if (field == 0) return;

  wchar_t text[kTextBuffer] = {};
  GetDlgItemTextW(window, field, text, kTextBuffer);
  // All digits are read; the conversion keeps the last 16 of a PE32+ VA, else the last 8.
  const uint64_t value = orv::ParseHexLenient64(FromWide(text));

  const orv::AddressKind kind = field == IDC_CALC_VA    ? orv::AddressKind::kVa
                                : field == IDC_CALC_RVA ? orv::AddressKind::kRva
                                                        : orv::AddressKind::kOffset;
  ImageSession session;
  const orv::AddressConversion result = orv::ConvertAddress(session.Map(), kind, value);
  // One notice for each failed translation, before any field changes. The conversion is
  // whole by then, so a press under a notice converts anew without mixing the two.
  ImageSession::ShowOutOfRange(static_cast<uint64_t>(result.failed_translations));
  SetField(window, IDC_CALC_VA, result.VaText());
  SetField(window, IDC_CALC_RVA, orv::Hex8(result.rva));
  SetField(window, IDC_CALC_OFFSET, orv::Hex8(result.offset));
  SetField(window, IDC_CALC_LOCATION, result.location);
  session.ReportReadError();
  session.ReportSectionTableCut();
}

// Which fields each radio button enables: VA, RVA, offset.
void SelectKind(HWND window, bool va, bool rva, bool offset) {
  EnableControl(window, IDC_CALC_OFFSET, offset);
  EnableControl(window, IDC_CALC_VA, va);
  EnableControl(window, IDC_CALC_RVA, rva);
}

BOOL OnCommand(HWND window, int control) {
  switch (control) {
    case IDC_CALC_VA_RADIO:
      SelectKind(window, true, false, false);
      return TRUE;
    case IDC_CALC_RVA_RADIO:
      SelectKind(window, false, true, false);
      return TRUE;
    case IDC_CALC_OFFSET_RADIO:
      SelectKind(window, false, false, true);
      return TRUE;
    case IDC_CALC_CONVERT:
      RunFill(window, [window] { Convert(window); });
      return TRUE;
    case IDC_CALC_CLOSE:
      SendMessageW(window, WM_CLOSE, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK AddressCalculatorProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wparam));
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
