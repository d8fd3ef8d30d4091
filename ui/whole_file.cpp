#include "ui/whole_file.h"

#include <utility>

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// The folder of `path`, with its separator; the current folder for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? L".\\" : path.substr(0, separator + 1);
}

}  // namespace

WholeFile::WholeFile(std::wstring path)
    : path_(std::move(path)), buffer_(*this), stream_(&buffer_) {
  wchar_t temporary[MAX_PATH] = {};
  // Beside the file, so that the rename stays on its volume; the call creates it.
  if (GetTempFileNameW(FolderOf(path_).c_str(), L"orv", 0, temporary) == 0) {
    Fail(GetLastError());
    return;
  }
  temporary_ = temporary;
  handle_.Reset(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle_.Valid()) Fail(GetLastError());
}

WholeFile::~WholeFile() {
  handle_.Reset();
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
}

void WholeFile::Fail(DWORD error) {
  if (error_ == 0) error_ = error == 0 ? ERROR_WRITE_FAULT : error;
  stream_.setstate(std::ios::badbit);
}

bool WholeFile::Commit() {
  stream_.flush();
  if (error_ != 0 || !stream_) {
    Fail(ERROR_WRITE_FAULT);
    return false;
  }
  handle_.Reset();
  if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Fail(GetLastError());
    return false;
  }
  temporary_.clear();
  return true;
}

WholeFile::Buffer::Buffer(WholeFile& file) : file_(file), bytes_(kBufferBytes) {
  setp(bytes_.data(), bytes_.data() + bytes_.size());
}

bool WholeFile::Buffer::Drain() {
  const char* data = pbase();
  auto left = static_cast<DWORD>(pptr() - pbase());
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  if (file_.error_ != 0) return false;
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file_.handle_.Get(), data, left, &written, nullptr) || written == 0) {
      file_.Fail(GetLastError());
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

WholeFile::Buffer::int_type WholeFile::Buffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int WholeFile::Buffer::sync() {
  return Drain() ? 0 : -1;
}
