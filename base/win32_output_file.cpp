#include "base/win32_output_file.h"

#include <algorithm>

#include "base/win32_error.h"

namespace {

orv::FileError SystemError(DWORD code) {
  return {orv::FileError::Kind::kSystem, SystemErrorText(code)};
}

}  // namespace

Win32OutputFile::~Win32OutputFile() {
  if (file_.Valid()) {
    file_.Reset();
    DeleteFileW(temporary_.c_str());
  }
}

bool Win32OutputFile::Create(const std::wstring& path, orv::FileError& error) {
  path_ = path;
  // Beside the file, so that the move stays on its volume; the process's identifier keeps
  // two runs that save the same name apart.
  temporary_ = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".partial";
  file_.Reset(CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_.Valid()) {
    error = SystemError(GetLastError());
    return false;
  }
  return true;
}

bool Win32OutputFile::Write(const unsigned char* data, size_t size, orv::FileError& error) {
  while (size > 0) {
    const auto want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file_.Get(), data, want, &written, nullptr) || written == 0) {
      error = SystemError(written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                                          : GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool Win32OutputFile::Commit(orv::FileError& error) {
  HANDLE file = file_.Release();
  if (!CloseHandle(file) ||
      !MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = SystemError(GetLastError());
    DeleteFileW(temporary_.c_str());
    return false;
  }
  return true;
}
