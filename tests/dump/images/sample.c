/* A small DLL that the tests link for both Windows targets, so that the dump is checked
   on the output of a real linker in both formats: named and ordinal-only exports, an
   exported variable, and imports from two system libraries. */
#include <windows.h>

int SampleCounter = 7;

__declspec(noinline) int SampleAdd(int a, int b) {
  return a + b;
}

__declspec(noinline) int SampleTicks(void) {
  return (int)GetTickCount() + SampleCounter;
}

__declspec(noinline) int SampleHidden(int x) {
  Sleep(0);
  return x * 3;
}

int SampleAsk(const wchar_t* text) {
  return MessageBoxW(NULL, text, L"sample", MB_OK);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
