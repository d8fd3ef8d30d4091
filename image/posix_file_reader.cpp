#include "posix_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/text.h"

namespace orv {

namespace {

FileError SystemError(int code) {
  return {FileError::Kind::kSystem, FromUtf8(std::strerror(code))};
}

}  // namespace

PosixFileReader::~PosixFileReader() {
  if (fd_ >= 0) close(fd_);
}

FileError PosixFileReader::Open(const std::string& path) {
  // Told by its name first: opening a FIFO would release a writer waiting on it, and
  // opening a device may do what the device does on an open.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return SystemError(errno);
  if (!S_ISREG(info.st_mode)) return {FileError::Kind::kNotRegularFile, {}};
  // The name may have been given to something else since: O_NONBLOCK keeps an open of a
  // FIFO from waiting for a writer, and the open file is told again. On a regular file
  // the flag changes nothing.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SystemError(errno);
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    close(fd);
    return SystemError(code);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return {FileError::Kind::kNotRegularFile, {}};
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  read_error_ = {};
  return {};
}

size_t PosixFileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  size_t delivered = 0;
  while (fd_ >= 0 && !read_error_.Failed() && delivered < size && offset + delivered < size_) {
    ssize_t got =
        pread(fd_, out + delivered, size - delivered, static_cast<off_t>(offset + delivered));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_error_ = SystemError(errno);
    if (got <= 0) break;
    delivered += static_cast<size_t>(got);
  }
  return delivered;
}

}  // namespace orv
