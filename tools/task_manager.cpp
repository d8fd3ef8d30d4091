#include "tools/task_manager.h"

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}
