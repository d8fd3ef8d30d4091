#include "output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#include <winerror.h>
#else
#include <unistd.h>
#endif

namespace orv {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// A write at least this large goes out as it is, without a copy: the JSON writer hands
// on blocks of nearly the buffer's size.
constexpr size_t kDirectWrite = 16 * 1024;

}  // namespace

CheckedOutput::CheckedOutput(Writer writer)
    : writer_(std::move(writer)), buffer_(new char[kBufferSize]) {
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

CheckedOutput::~CheckedOutput() {
  Drain();
}

bool CheckedOutput::Write(const char* data, size_t size) {
  if (error_ != 0) return false;
  if (size > 0) error_ = writer_(data, size);
  return error_ == 0;
}

bool CheckedOutput::Drain() {
  const size_t held = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + kBufferSize);
  return Write(buffer_.get(), held);
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize CheckedOutput::xsputn(const char* data, std::streamsize size) {
  if (error_ != 0) return 0;
  const size_t count = static_cast<size_t>(size);
  if (count < kDirectWrite && count <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
  }
  if (!Drain()) return 0;
  if (count >= kDirectWrite) return Write(data, count) ? size : 0;
  std::memcpy(pptr(), data, count);
  pbump(static_cast<int>(count));
  return size;
}

int CheckedOutput::sync() {
  return Drain() ? 0 : -1;
}

int WriteToDescriptor(int fd, const char* data, size_t size) {
  while (size > 0) {
#ifdef _WIN32
    const int written = _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
#else
    const ssize_t written = write(fd, data, size);
#endif
    if (written < 0 && errno == EINTR) continue;
#ifdef _WIN32
    // The runtime says EINVAL for a pipe whose reader has gone; the system's own code
    // tells (ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under Wine).
    if (written < 0 && (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_PIPE_NOT_CONNECTED ||
                        _doserrno == ERROR_BROKEN_PIPE))
      return EPIPE;
#endif
    if (written < 0) return errno;
    // Nothing written and no error: the device takes no more.
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace orv
