#include "tools/time_stamp_converter.h"

INT_PTR CALLBACK TimeStampConverterProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}
