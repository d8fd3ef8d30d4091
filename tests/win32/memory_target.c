// The running program whose memory the tests read, built twice from this file: as a
// program, and with MEMORY_TARGET_LIBRARY as the library it loads, whose preferred base is
// the program's own, so that the loader must move it and apply its relocations.
//
// The program changes a byte of its own .text at its start, loads the library from its
// folder (which changes a byte of its own .text too and calls functions of several
// libraries, so that its import address table holds them), loads a copy of the library
// and moves that copy's file away, says where all that is on its standard output, one
// "key=value" a line up to "ready", and runs until its standard input ends.
//   memory_target          as above
//   memory_target ended    starts itself with "exit", which ends at once, keeps that
//                          process open and says its identifier: a process that has ended
#include <windows.h>

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

// A function whose code holds four bytes one of which is changed: the comparison's
// unexplained byte. Both targets compile it to B8 78 56 34 12 C3.
__attribute__((noinline)) unsigned Marker(void) {
  return 0x12345678u;
}

// Pointers to data: slots that the base relocations cover.
static const char* const kWords[] = {"alpha", "beta", "gamma", "delta"};
const char* const* volatile kWordPointers[] = {&kWords[0], &kWords[1], &kWords[2], &kWords[3]};

// Changes the immediate's low byte of Marker in the module that holds it; its RVA.
static unsigned long PatchOwnText(HMODULE module) {
  // Code as bytes: ISO C has no cast between the two kinds of pointer.
  unsigned (*marker)(void) = Marker;
  unsigned char* site;
  memcpy(&site, &marker, sizeof site);
  site += 1;
  DWORD old = 0;
  VirtualProtect(site, 1, PAGE_EXECUTE_READWRITE, &old);
  *site ^= 0xFF;
  VirtualProtect(site, 1, old, &old);
  return (unsigned long)(site - (unsigned char*)module);
}

#ifdef MEMORY_TARGET_LIBRARY

static HMODULE library;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) library = instance;
  return TRUE;
}

// Changes the library's byte and uses a function of each of its libraries; the byte's RVA.
__declspec(dllexport) unsigned long PrepareLibrary(void) {
  wchar_t user[64], path[MAX_PATH];
  DWORD user_size = 64;
  GetUserNameW(user, &user_size);
  GetModuleFileNameW(library, path, MAX_PATH);
  char words[64];
  snprintf(words, sizeof words, "%s %d %ls %x", *kWordPointers[1],
           GetSystemMetrics(SM_CXSCREEN) > 0, PathFindFileNameW(path), Marker());
  return PatchOwnText(library) + (words[0] == 'b' ? 0 : 1);
}

#else

typedef unsigned long(WINAPI* Prepare)(void);

static int Ended(const wchar_t* self) {
  wchar_t command[MAX_PATH + 16];
  swprintf(command, MAX_PATH + 16, L"\"%ls\" exit", self);
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(self, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) return 1;
  WaitForSingleObject(child.hProcess, INFINITE);
  printf("pid=%lu\nready\n", child.dwProcessId);
  fflush(stdout);
  while (getchar() != EOF) {
  }
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return 0;
}

int main(int argc, char** argv) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(NULL, self, MAX_PATH);
  if (argc > 1 && strcmp(argv[1], "exit") == 0) return 0;
  if (argc > 1 && strcmp(argv[1], "ended") == 0) return Ended(self);

  const unsigned long patched = PatchOwnText(GetModuleHandleW(NULL));
  // The library beside the program, and a copy of it whose file is then moved away.
  wchar_t library[MAX_PATH], gone[MAX_PATH], moved[MAX_PATH];
  wcscpy(library, self);
  wcscpy(PathFindFileNameW(library), L"memory_target_lib.dll");
  swprintf(gone, MAX_PATH, L"%ls.%lu.gone.dll", self, GetCurrentProcessId());
  swprintf(moved, MAX_PATH, L"%ls.moved", gone);
  HMODULE loaded = LoadLibraryW(library);
  if (loaded == NULL || !CopyFileW(library, gone, FALSE)) return 2;
  HMODULE gone_copy = LoadLibraryW(gone);
  if (gone_copy == NULL || !MoveFileExW(gone, moved, MOVEFILE_REPLACE_EXISTING)) return 3;
  FARPROC found = GetProcAddress(loaded, "PrepareLibrary");
  if (found == NULL) return 4;
  Prepare prepare;
  memcpy(&prepare, &found, sizeof prepare);
  const unsigned long library_patched = prepare();

  printf("pid=%lu\n", GetCurrentProcessId());
  printf("patched=%08lx\n", patched);
  printf("library=%ls\nlibrary_base=%p\nlibrary_patched=%08lx\n", library, (void*)loaded,
         library_patched);
  printf("gone=%ls\ngone_base=%p\n", gone, (void*)gone_copy);
  printf("words=%s %x\n", *kWordPointers[2], Marker());
  printf("ready\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  FreeLibrary(gone_copy);
  DeleteFileW(moved);
  return 0;
}

#endif
