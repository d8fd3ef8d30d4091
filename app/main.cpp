// The entry point: the program lives exactly as long as its main window.
#include <windows.h>

#include <string>

#include "app/command_line.h"
#include "app/main_window.h"
#include "res/resource.h"
#include "ui/shared_state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
  Instance = instance;
  RegisterControlClasses();
  // An image named on the command line opens as the main window starts.
  const std::wstring path = ImagePathOfArguments(arguments);
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc,
                  path.empty() ? 0 : reinterpret_cast<LPARAM>(path.c_str()));
  return 0;
}
