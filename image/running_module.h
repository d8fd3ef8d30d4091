// A module of a running process, with what reading it beside its file needs: the
// process's memory and its other modules, and the module's file on disk. The platform
// gives the memory, the list of modules and the opening of a file; the rest is portable,
// so that tests give all three of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file_error.h"
#include "image/file_reader.h"
#include "image/module_memory.h"

namespace orv {

// One module as the process's module list gives it.
struct LoadedModule {
  std::u16string path;
  uint64_t base = 0;
  uint32_t size = 0;
};

// The file name of a module's path: what follows the last '\' or '/'.
std::u16string ModuleFileName(std::u16string_view path);
// The module whose file name or path is `name`, ignoring the case of ASCII letters; the
// first (the main module) for an empty name; null for none.
const LoadedModule* FindModule(const std::vector<LoadedModule>& modules, std::u16string_view name);

class RunningModule {
 public:
  // The process's modules, listed when first asked for; empty when they cannot be.
  using ListModules = std::function<std::vector<LoadedModule>()>;
  // Opens a file on disk for reading, or says why it cannot.
  using OpenFile =
      std::function<std::unique_ptr<FileReader>(const std::u16string& path, FileError& error)>;

  RunningModule(uint32_t process_id, LoadedModule module, ProcessMemory& memory,
                ListModules list_modules, OpenFile open_file);
  RunningModule(const RunningModule&) = delete;
  RunningModule& operator=(const RunningModule&) = delete;

  uint32_t ProcessId() const { return process_id_; }
  const LoadedModule& Module() const { return module_; }
  // The module's bytes, from its base.
  ModuleMemoryReader& Memory() { return memory_reader_; }
  ProcessMemory& Process() { return memory_; }
  // Every module of the process, this one among them.
  const std::vector<LoadedModule>& Modules();
  // The module's file at its path, opened when first asked for; null when it could not
  // be opened, and FileFailure says why.
  FileReader* File();
  // Why the file could not be opened, or else why a read of it failed; nothing while it
  // has not been asked for.
  const FileError& FileFailure() const { return file_ ? file_->ReadError() : file_error_; }

 private:
  uint32_t process_id_;
  LoadedModule module_;
  ProcessMemory& memory_;
  ModuleMemoryReader memory_reader_;
  ListModules list_modules_;
  OpenFile open_file_;
  bool listed_ = false;
  std::vector<LoadedModule> modules_;
  bool opened_ = false;
  std::unique_ptr<FileReader> file_;
  FileError file_error_;
};

}  // namespace orv
