#include "win32_system.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/utf.h"
#include "base/win32_error.h"
#include "base/win32_handle.h"
#include "base/win32_output_file.h"
#include "base/win32_path.h"

namespace orv {

namespace {

FileError SystemError(DWORD code) {
  return {FileError::Kind::kSystem, SystemErrorText(code)};
}

class HandleSource final : public ByteSource {
 public:
  // Reads `handle`, which stays its giver's.
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  explicit HandleSource(UniqueHandle owned) : handle_(owned.Get()), owned_(std::move(owned)) {}

  size_t Read(char* data, size_t size, FileError& error) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (ReadFile(handle_, data, want, &got, nullptr)) return got;
    const DWORD code = GetLastError();
    // The writer of a pipe has closed it: the list is complete.
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = SystemError(code);
    return 0;
  }

 private:
  HANDLE handle_;
  UniqueHandle owned_;
};

bool EndsWithSeparator(const std::string& folder) {
  if (folder.empty()) return false;
  const char last = folder.back();
  return last == '\\' || last == '/' || last == ':';
}

// A link to a folder, of either kind that Windows makes, or as Wine shows a POSIX one.
bool IsFolderLink(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  const DWORD tag = data.dwReserved0;
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
         tag == 0xA000001D /* IO_REPARSE_TAG_LX_SYMLINK */ || tag == 0;
}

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

std::string WideToWtf8(std::wstring_view text) {
  return ToWtf8(std::u16string(text.begin(), text.end()));
}

std::wstring Wtf8ToWide(std::string_view text) {
  const std::u16string wide = FromWtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

bool Win32System::IsFolder(const std::string& path) {
  const std::wstring wide = Wtf8ToWide(path);
  if (NamesADevice(wide.c_str())) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileError Win32System::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const std::wstring pattern = Wtf8ToWide(Join(path, "*"));
  WIN32_FIND_DATAW data{};
  const UniqueFindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
  if (!find.Valid()) {
    const DWORD code = GetLastError();
    // Not even "." and "..": the root of an empty drive.
    return code == ERROR_FILE_NOT_FOUND ? FileError{} : SystemError(code);
  }
  FileError error;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry::Kind kind = FolderEntry::Kind::kFile;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      kind = IsFolderLink(data) ? FolderEntry::Kind::kLeftOut : FolderEntry::Kind::kFolder;
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
      kind = FolderEntry::Kind::kLeftOut;
    entries.push_back({WideToWtf8(name), kind});
  } while (FindNextFileW(find.Get(), &data));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) error = SystemError(code);
  return error;
}

std::string Win32System::Join(const std::string& folder, const std::string& name) const {
  if (EndsWithSeparator(folder)) return folder + name;
  // The separator the folder's own name uses, so that a path reads as it was typed.
  const bool slashes =
      folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  return folder + (slashes ? '/' : '\\') + name;
}

std::unique_ptr<ByteSource> Win32System::OpenList(const std::string& path, FileError& error) {
  if (path == "-") {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      error = SystemError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return std::make_unique<HandleSource>(input);
  }
  UniqueHandle file(CreateFileW(Wtf8ToWide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    error = SystemError(GetLastError());
    return nullptr;
  }
  return std::make_unique<HandleSource>(std::move(file));
}

namespace {

class Win32SystemOutputFile final : public OutputFile {
 public:
  bool Create(const std::string& path, FileError& error) {
    return file_.Create(Wtf8ToWide(path), error);
  }
  bool Write(const unsigned char* data, size_t size, FileError& error) override {
    return file_.Write(data, size, error);
  }
  bool Commit(FileError& error) override { return file_.Commit(error); }

 private:
  Win32OutputFile file_;
};

}  // namespace

std::unique_ptr<OutputFile> Win32System::CreateOutputFile(const std::string& path,
                                                          FileError& error) {
  auto file = std::make_unique<Win32SystemOutputFile>();
  if (!file->Create(path, error)) return nullptr;
  return file;
}

std::string Win32System::DisplayName(const std::string& path) const {
  const std::wstring wide = Wtf8ToWide(path);
  return ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The handle itself, not the runtime's _write: that reports a short write (a pipe whose
// reader leaves part way through a block) as EINVAL with no system error at all.
int Win32System::WriteToStandardOutput(const char* data, size_t size) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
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

}  // namespace orv
