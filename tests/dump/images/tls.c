/* A DLL with two TLS callbacks, which MinGW-w64's runtime collects from the .CRT$XL*
   sections between its own markers into the array that the TLS directory points at. */
#include <windows.h>

static volatile LONG calls;
static __thread int per_thread = 7;

static void NTAPI First(PVOID module, DWORD reason, PVOID reserved) {
  (void)module;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) InterlockedIncrement(&calls);
}

static void NTAPI Second(PVOID module, DWORD reason, PVOID reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  InterlockedIncrement(&calls);
}

__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK first_callback = First;
__attribute__((section(".CRT$XLC"), used)) PIMAGE_TLS_CALLBACK second_callback = Second;

__declspec(dllexport) int Calls(void) {
  return (int)calls + per_thread;
}
