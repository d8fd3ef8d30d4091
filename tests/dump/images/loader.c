/* A DLL without a C runtime for clang and lld-link with the MSVC targets: what the
   linker writes of the loader's directories is the point, not the code. */
typedef void (*Callback)(void);
Callback volatile hook;

__declspec(dllexport) int Triple(int x) {
  return x * 3;
}

int __stdcall _DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
  (void)module;
  (void)reserved;
  if (hook) hook();
  return reason != 0;
}
