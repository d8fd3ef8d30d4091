// The current image as a window that keeps it for its life reads it: the file's reader on
// CurrentFile, or the memory of CurrentModule at its base, in the layout that goes with it.
#pragma once

#include <optional>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/module_memory.h"
#include "image/win32_file_reader.h"
#include "image/win32_process.h"

// Construct only while FileIsOpen().
class CurrentImageReader {
 public:
  CurrentImageReader();
  CurrentImageReader(const CurrentImageReader&) = delete;
  CurrentImageReader& operator=(const CurrentImageReader&) = delete;

  orv::FileReader& Reader() { return file_ ? static_cast<orv::FileReader&>(*file_) : *module_; }
  orv::ImageLayout Layout() const {
    return file_ ? orv::ImageLayout::kFile : orv::ImageLayout::kMapped;
  }

 private:
  std::optional<Win32FileReader> file_;
  std::optional<Win32ProcessMemory> memory_;
  std::optional<orv::ModuleMemoryReader> module_;
};
