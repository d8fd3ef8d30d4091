// A reader on a Win32 file handle: one given to it, which stays the giver's, or one that
// it opens itself and closes at its end, as the POSIX reader does.
#pragma once

#include <windows.h>

#include <string>

#include "base/win32_error.h"
#include "base/win32_handle.h"
#include "image/file_reader.h"

class Win32FileReader final : public orv::FileReader {
 public:
  Win32FileReader() = default;
  explicit Win32FileReader(HANDLE file);
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;

  // Opens the file at `path` as OpenFileForReading does, owned by the reader; says why
  // it could not.
  orv::FileError Open(const wchar_t* path);
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  UniqueHandle owned_;  // the file that Open opened, if any
  uint64_t size_ = 0;
};

// The platform's ReadFile, called through this pointer so that tests can make a read
// fail or throw at a point of their choosing.
extern decltype(&ReadFile) ReadFromFile;

// Opens an existing file on disk for reading only, letting others read and write it. A
// directory, a pipe or a device is refused by its name and attributes, without being
// opened. When the result is INVALID_HANDLE_VALUE, `error` (if given) says why.
HANDLE OpenFileForReading(const wchar_t* path, orv::FileError* error = nullptr);
