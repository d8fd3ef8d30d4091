#include "tools/address_calculator.h"

INT_PTR CALLBACK AddressCalculatorProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}
