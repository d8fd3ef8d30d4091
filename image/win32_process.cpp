#include "image/win32_process.h"

#include <memory>

#include "image/win32_file_reader.h"

decltype(&CreateToolhelp32Snapshot) CreateSnapshot = CreateToolhelp32Snapshot;

namespace {

constexpr bool kSixtyFourBitBuild = sizeof(void*) == 8;

// A 64-bit process also lists the 32-bit modules of a 32-bit process, its own program
// among them; without the flag it would see only the few 64-bit ones that run it.
constexpr DWORD kModuleSnapshot =
    kSixtyFourBitBuild ? TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32 : TH32CS_SNAPMODULE;

constexpr int kSnapshotAttempts = 5;

}  // namespace

HANDLE TakeModuleSnapshot(DWORD process_id) {
  HANDLE snapshot = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    snapshot = CreateSnapshot(kModuleSnapshot, process_id);
    if (snapshot != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH) break;
  }
  return snapshot;
}

bool ListProcessModules(DWORD process_id, std::vector<orv::LoadedModule>& modules, DWORD& error) {
  modules.clear();
  UniqueHandle snapshot(TakeModuleSnapshot(process_id));
  if (!snapshot.Valid()) {
    error = GetLastError();
    return false;
  }
  MODULEENTRY32W module = {};
  module.dwSize = sizeof module;
  for (BOOL more = Module32FirstW(snapshot.Get(), &module); more;
       module.dwSize = sizeof module, more = Module32NextW(snapshot.Get(), &module)) {
    const wchar_t* path = module.szExePath;
    modules.push_back({std::u16string(path, path + wcslen(path)),
                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(module.modBaseAddr)),
                       module.modBaseSize});
  }
  return true;
}

bool IsSixtyFourBitSeenFromThirtyTwo(DWORD process_id) {
  BOOL self_wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &self_wow64) || !self_wow64) return false;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  BOOL wow64 = TRUE;
  return process.Valid() && IsWow64Process(process.Get(), &wow64) && !wow64;
}

UniqueHandle OpenProcessForReading(DWORD process_id, ProcessOpenFailure& failure) {
  failure = {};
  UniqueHandle process(
      OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process.Valid()) {
    const DWORD code = GetLastError();
    // The platform's word for an identifier that no process has.
    failure = {code == ERROR_INVALID_PARAMETER ? ProcessOpenFailure::Kind::kNoSuchProcess
                                               : ProcessOpenFailure::Kind::kSystem,
               code};
    return process;
  }
  if (IsSixtyFourBitSeenFromThirtyTwo(process_id)) {
    failure = {ProcessOpenFailure::Kind::kSixtyFourBit, 0};
    process.Reset();
  }
  return process;
}

bool ProcessHasEnded(HANDLE process) {
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
}

bool Win32ProcessMemory::Read(uint64_t address, uint8_t* out, size_t size) {
  if (address > UINTPTR_MAX || size > UINTPTR_MAX - address) return false;
  SIZE_T read = 0;
  return ReadProcessMemory(process_, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)),
                           out, size, &read) &&
         read == size;
}

orv::FileError Win32ProcessMemory::Lost() {
  if (!ProcessHasEnded(process_)) return {};
  return {orv::FileError::Kind::kSystem, kProcessEndedText};
}

std::unique_ptr<orv::FileReader> OpenModuleFile(const std::u16string& path, orv::FileError& error) {
  auto reader = std::make_unique<Win32FileReader>();
  error = reader->Open(std::wstring(path.begin(), path.end()).c_str());
  if (error.Failed()) return nullptr;
  return reader;
}
