#include "tools/about_box.h"

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}
