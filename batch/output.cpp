#include "output.h"

#include <cstring>
#include <utility>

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

}  // namespace orv
