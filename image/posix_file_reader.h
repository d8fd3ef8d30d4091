// A reader on a POSIX file descriptor, for the native dump tool and tests.
#pragma once

#include <string>

#include "file_reader.h"

namespace orv {

class PosixFileReader final : public FileReader {
 public:
  PosixFileReader() = default;
  ~PosixFileReader() override;
  PosixFileReader(const PosixFileReader&) = delete;
  PosixFileReader& operator=(const PosixFileReader&) = delete;

  // Opens an existing regular file for reading only. Anything else (a FIFO, a device, a
  // directory, a socket) is refused at once by what its name leads to, without being
  // opened. Returns why the file cannot be opened; nothing when it is open.
  FileError Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace orv
