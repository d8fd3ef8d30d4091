// Keeps the tests' desktop open for a whole run. Wine ends a desktop a moment after its
// last program has gone and starts it again for the next: each test would then wait
// for that and hand its output pipes to the new desktop process, which CTest waits on
// until the desktop ends, a second or more per test. Says "ready" on its output once
// the desktop is up, and runs until the Wine server ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Any window ties the process to the desktop, which the first window starts; a
  // message-only one is in nobody's way: no test sees it among the top-level windows,
  // and no broadcast waits on it.
  HWND window =
      CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!window) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
