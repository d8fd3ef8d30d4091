// A file that appears under its name only once it is whole: it is written under a
// temporary name in the same folder and renamed at the end, so that a write that fails
// leaves no half file, and a file it would have replaced stays as it was.
#pragma once

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/win32_handle.h"

class WholeFile {
 public:
  // Creates the temporary file beside `path`; Error() says why it could not.
  explicit WholeFile(std::wstring path);
  // Removes the temporary file unless Commit() has renamed it.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Where the contents go; it fails once a write has failed.
  std::ostream& Stream() { return stream_; }
  // Writes what is left, closes the file and gives it its name, replacing a file of that
  // name; false when any of it, or a write before, failed.
  bool Commit();
  // The Win32 error of the first failure, 0 for none.
  DWORD Error() const { return error_; }

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(WholeFile& file);

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    bool Drain();
    WholeFile& file_;
    std::vector<char> bytes_;
  };

  void Fail(DWORD error);

  std::wstring path_;
  std::wstring temporary_;
  UniqueHandle handle_;
  DWORD error_ = 0;
  Buffer buffer_;
  std::ostream stream_;
};
