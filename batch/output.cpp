#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orv {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// A write at least this large goes out as it is, without a copy: a writer that gathers
// its own output hands on blocks of nearly the buffer's size.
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

#ifdef _WIN32

namespace {

// The errno of a failed WriteFile, for the message of a write error.
int ErrnoOf(DWORD code) {
  switch (code) {
    // A pipe whose reader has gone: ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED
    // or ERROR_BROKEN_PIPE under Wine.
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

// The handle itself, not the runtime's _write: that reports a short write (a pipe whose
// reader leaves part way through a block) as EINVAL with no system error at all.
int WriteToDescriptor(int fd, const char* data, size_t size) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return ErrnoOf(GetLastError());
    // Nothing written and no error: the device takes no more.
    if (written == 0) return ENOSPC;
    data += written;
    size -= written;
  }
  return 0;
}

#else

int WriteToDescriptor(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // Nothing written and no error: the device takes no more.
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

#endif

}  // namespace orv
