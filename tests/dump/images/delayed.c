/* A DLL that the tests link with clang and lld for both Windows targets, with version.dll
   loaded on first use: a real linker's delay-load table, by name and by ordinal, beside
   an ordinary import from kernel32.dll. */
#include <windows.h>

__declspec(noinline) DWORD DelayedSize(const wchar_t* path) {
  DWORD handle = 0;
  return GetFileVersionInfoSizeW(path, &handle);
}

__declspec(noinline) BOOL DelayedQuery(void* block, const wchar_t* key) {
  void* value = NULL;
  UINT length = 0;
  return VerQueryValueW(block, key, &value, &length);
}

__declspec(noinline) DWORD DelayedTicks(void) {
  return GetTickCount();
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
