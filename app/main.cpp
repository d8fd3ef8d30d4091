// The entry point: the program lives exactly as long as its main window.
#include <windows.h>

#include "app/main_window.h"
#include "app/shared_state.h"
#include "res/resource.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Instance = instance;
  RegisterControlClasses();
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc, 0);
  return 0;
}
