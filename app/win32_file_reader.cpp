/*
 * Reads a Win32 file at given offsets, and opens and closes the handles for it.
 */
#include "app/win32_file_reader.h"

#include <algorithm>

Win32FileReader::Win32FileReader(HANDLE file) : file_(file) {
  LARGE_INTEGER size{};
  // If the size query fails, size_ stays 0 and ReadAt delivers nothing.
  if (GetFileSizeEx(file_, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
}

size_t Win32FileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  size_t delivered = 0;
  // Loops because one ReadFile may return less than asked; a failure or end of file leaves a short
  // count for the caller to check.
  while (delivered < size && offset + delivered < size_) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset + delivered);
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) break;
    // ReadFile counts in a DWORD, so larger requests go in pieces of at most 1 GiB.
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - delivered, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file_, out + delivered, want, &got, nullptr) || got == 0) break;
    delivered += got;
  }
  return delivered;
}

void UniqueFile::Reset(HANDLE handle) {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = handle;
}

HANDLE OpenFileForReading(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_ARCHIVE, nullptr);
}
