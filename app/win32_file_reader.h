// A reader on a Win32 file handle. It does not own the handle.
#pragma once

#include <windows.h>

#include <string>

#include "image/file_reader.h"

class Win32FileReader final : public orv::FileReader {
 public:
  explicit Win32FileReader(HANDLE file);
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  HANDLE file_;
  uint64_t size_ = 0;
};

// The platform's ReadFile, called through this pointer so that tests can make a read
// fail or throw at a point of their choosing.
extern decltype(&ReadFile) ReadFromFile;

// Owns a file handle and closes it on every path.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(HANDLE handle) : handle_(handle) {}
  ~UniqueFile() { Reset(); }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens an existing file on disk for reading only, letting others read and write it. A
// directory or a device is refused. When the result is INVALID_HANDLE_VALUE, `error`
// (if given) says why.
HANDLE OpenFileForReading(const wchar_t* path, orv::FileError* error = nullptr);

// The platform's words for error `code` (GetLastError), without the line end.
std::u16string SystemErrorText(DWORD code);
