#include "image/win32_file_reader.h"

#include <algorithm>

#include "base/win32_path.h"

decltype(&ReadFile) ReadFromFile = ReadFile;

namespace {

orv::FileError SystemError(DWORD code) {
  return {orv::FileError::Kind::kSystem, SystemErrorText(code)};
}

}  // namespace

Win32FileReader::Win32FileReader(HANDLE file) : file_(file) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file_, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
}

orv::FileError Win32FileReader::Open(const wchar_t* path) {
  orv::FileError error;
  HANDLE file = OpenFileForReading(path, &error);
  if (file == INVALID_HANDLE_VALUE) return error;
  owned_.Reset(file);
  file_ = file;
  LARGE_INTEGER size{};
  size_ = GetFileSizeEx(file_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  return {};
}

size_t Win32FileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  size_t delivered = 0;
  while (!read_error_.Failed() && delivered < size && offset + delivered < size_) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset + delivered);
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) {
      read_error_ = SystemError(GetLastError());
      break;
    }
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - delivered, 1u << 30));
    DWORD got = 0;
    if (!ReadFromFile(file_, out + delivered, want, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code != ERROR_HANDLE_EOF) read_error_ = SystemError(code);
      break;
    }
    if (got == 0) break;
    delivered += got;
  }
  return delivered;
}

HANDLE OpenFileForReading(const wchar_t* path, orv::FileError* error) {
  orv::FileError ignored;
  orv::FileError& why = error != nullptr ? *error : ignored;
  const orv::FileError not_regular{orv::FileError::Kind::kNotRegularFile, {}};
  // Told by its name first: opening a pipe takes one of its instances, and a device may
  // do what the device does on an open.
  if (NamesADevice(path)) {
    why = not_regular;
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    // What keeps no attributes is no file on disk: a DOS device answers
    // ERROR_BAD_DEV_TYPE, and Wine answers ERROR_INVALID_PARAMETER for a FIFO, a socket
    // or a device node.
    const bool device = code == ERROR_BAD_DEV_TYPE || code == ERROR_INVALID_PARAMETER;
    why = device ? not_regular : SystemError(code);
    return INVALID_HANDLE_VALUE;
  }
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    why = not_regular;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = SystemError(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  // The name may have been given to something else since.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    why = not_regular;
    return INVALID_HANDLE_VALUE;
  }
  why = {};
  return file;
}
