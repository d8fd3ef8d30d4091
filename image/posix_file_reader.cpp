#include "posix_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv {

PosixFileReader::~PosixFileReader() {
  if (fd_ >= 0) close(fd_);
}

bool PosixFileReader::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

size_t PosixFileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  size_t delivered = 0;
  while (fd_ >= 0 && delivered < size && offset + delivered < size_) {
    ssize_t got =
        pread(fd_, out + delivered, size - delivered, static_cast<off_t>(offset + delivered));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    delivered += static_cast<size_t>(got);
  }
  return delivered;
}

}  // namespace orv
