// A running process as the Windows builds read it: opened for its memory, its modules
// listed with Toolhelp snapshots, its memory read with ReadProcessMemory.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <vector>

#include "base/win32_handle.h"
#include "image/module_memory.h"
#include "image/running_module.h"

// How snapshots are taken: CreateToolhelp32Snapshot. A test seam only; the window tests
// put a failing stand-in here to reach the failure paths.
extern decltype(&CreateToolhelp32Snapshot) CreateSnapshot;

// A snapshot of the modules of `process_id`: in the 64-bit build the 32-bit modules of a
// 32-bit process too. A snapshot can fail with ERROR_BAD_LENGTH while the process is
// loading or unloading modules; it is taken again then, a few times.
HANDLE TakeModuleSnapshot(DWORD process_id);

// The modules of `process_id` as its snapshot lists them, the main module first; false
// when the snapshot cannot be taken, and `error` then holds the last error.
bool ListProcessModules(DWORD process_id, std::vector<orv::LoadedModule>& modules, DWORD& error);

// A 32-bit process on 64-bit Windows cannot read a 64-bit process: true when this process
// is such a 32-bit one and `process_id` is 64-bit. A process that cannot be asked counts
// as not 64-bit.
bool IsSixtyFourBitSeenFromThirtyTwo(DWORD process_id);

// Why a process could not be opened for reading.
struct ProcessOpenFailure {
  enum class Kind { kNone, kNoSuchProcess, kSixtyFourBit, kSystem };
  Kind kind = Kind::kNone;
  DWORD code = 0;  // the last error, for kSystem
};
// Opens `process_id` to read its memory and to ask whether it has ended; INVALID_HANDLE_VALUE
// when it cannot be, and `failure` says why.
UniqueHandle OpenProcessForReading(DWORD process_id, ProcessOpenFailure& failure);

// Whether the process of `process` has ended.
bool ProcessHasEnded(HANDLE process);

// The memory of the process of a handle that stays its giver's.
class Win32ProcessMemory final : public orv::ProcessMemory {
 public:
  explicit Win32ProcessMemory(HANDLE process) : process_(process) {}
  bool Read(uint64_t address, uint8_t* out, size_t size) override;
  // "进程已结束" once the process has ended.
  orv::FileError Lost() override;

 private:
  HANDLE process_;
};

inline constexpr char16_t kProcessEndedText[] = u"进程已结束";

// Opens a module's file as the comparison reads it, with Win32FileReader.
std::unique_ptr<orv::FileReader> OpenModuleFile(const std::u16string& path, orv::FileError& error);
