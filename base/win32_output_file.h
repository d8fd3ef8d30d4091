// A file written whole or not at all, with the wide calls: its bytes go to a temporary
// file beside it, which Commit moves into its place (over a file of that name); one that
// is not committed is deleted when its owner goes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "base/file_error.h"
#include "base/win32_handle.h"

class Win32OutputFile {
 public:
  Win32OutputFile() = default;
  ~Win32OutputFile();
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  // Makes the temporary file for `path`; false with `error` saying why.
  bool Create(const std::wstring& path, orv::FileError& error);
  bool Write(const unsigned char* data, size_t size, orv::FileError& error);
  bool Commit(orv::FileError& error);

 private:
  UniqueHandle file_;
  std::wstring temporary_, path_;
};
