// A batch's standard output: every write is checked, and the first that fails ends the
// output.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>

namespace orv {

// A stream buffer that hands its bytes to a writer and keeps the first failure. From
// then on it writes nothing more and the stream over it turns bad, so that a listing
// stops at its next row.
class CheckedOutput final : public std::streambuf {
 public:
  // Writes all `size` bytes; returns 0, or the errno of the write that failed.
  using Writer = std::function<int(const char* data, size_t size)>;
  explicit CheckedOutput(Writer writer);
  ~CheckedOutput() override;
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // 0 while every write has succeeded, else the errno of the first that failed.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // Hands on what the buffer holds; false once a write has failed.
  bool Drain();
  bool Write(const char* data, size_t size);

  Writer writer_;
  std::unique_ptr<char[]> buffer_;  // of kBufferSize bytes
  int error_ = 0;
};

}  // namespace orv
