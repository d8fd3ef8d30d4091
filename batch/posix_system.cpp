#include "posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/unique_handle.h"
#include "base/utf.h"

namespace orv {

namespace {

FileError SystemError(int code) {
  return {FileError::Kind::kSystem, FromUtf8(std::strerror(code))};
}

struct DescriptorTraits {
  using Value = int;
  static int None() { return -1; }
  static bool Holds(int fd) { return fd >= 0; }
  static void Close(int fd) { close(fd); }
};
using UniqueDescriptor = UniqueHandleOf<DescriptorTraits>;

struct FolderStreamTraits {
  using Value = DIR*;
  static DIR* None() { return nullptr; }
  static bool Holds(DIR* folder) { return folder != nullptr; }
  static void Close(DIR* folder) { closedir(folder); }
};
using UniqueFolderStream = UniqueHandleOf<FolderStreamTraits>;

class DescriptorSource final : public ByteSource {
 public:
  // Reads `fd`, which stays its giver's.
  explicit DescriptorSource(int fd) : fd_(fd) {}
  explicit DescriptorSource(UniqueDescriptor owned) : fd_(owned.Get()), owned_(std::move(owned)) {}

  size_t Read(char* data, size_t size, FileError& error) override {
    for (;;) {
      const ssize_t got = read(fd_, data, size);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno == EINTR) continue;
      error = SystemError(errno);
      return 0;
    }
  }

 private:
  int fd_;
  UniqueDescriptor owned_;
};

// The kind of an entry of the walk, from what readdir says and, where that is not
// enough, from the entry itself.
FolderEntry::Kind KindOf(int folder, const dirent& entry) {
  unsigned char type = entry.d_type;
  struct stat info {};
  if (type == DT_UNKNOWN) {
    if (fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
      return FolderEntry::Kind::kFile;
    if (S_ISLNK(info.st_mode)) type = DT_LNK;
    if (S_ISDIR(info.st_mode)) return FolderEntry::Kind::kFolder;
    if (S_ISREG(info.st_mode)) return FolderEntry::Kind::kFile;
  }
  switch (type) {
    case DT_REG:
      return FolderEntry::Kind::kFile;
    case DT_DIR:
      return FolderEntry::Kind::kFolder;
    case DT_LNK:
      // A link to a file is taken, one to a folder is not followed, and a link that
      // leads nowhere is opened, so that it answers with the reason.
      if (fstatat(folder, entry.d_name, &info, 0) != 0) return FolderEntry::Kind::kFile;
      if (S_ISREG(info.st_mode)) return FolderEntry::Kind::kFile;
      return FolderEntry::Kind::kLeftOut;
    default:
      return FolderEntry::Kind::kLeftOut;
  }
}

}  // namespace

bool PosixSystem::IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileError PosixSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const UniqueFolderStream folder(opendir(path.c_str()));
  if (!folder.Valid()) return SystemError(errno);
  const int fd = dirfd(folder.Get());
  FileError error;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder.Get());
    if (entry == nullptr) {
      if (errno != 0) error = SystemError(errno);
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    entries.push_back({name, KindOf(fd, *entry)});
  }
  return error;
}

std::string PosixSystem::Join(const std::string& folder, const std::string& name) const {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::unique_ptr<ByteSource> PosixSystem::OpenList(const std::string& path, FileError& error) {
  if (path == "-") return std::make_unique<DescriptorSource>(0);
  // A FIFO is welcome here, as for a list from a process substitution: this open may
  // wait for its writer.
  UniqueDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    error = SystemError(errno);
    return nullptr;
  }
  return std::make_unique<DescriptorSource>(std::move(fd));
}

namespace {

// A temporary file beside the file it becomes, named by mkstemp.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(UniqueDescriptor fd, std::string temporary, std::string path)
      : fd_(std::move(fd)), temporary_(std::move(temporary)), path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (!committed_) unlink(temporary_.c_str());
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool Write(const unsigned char* data, size_t size, FileError& error) override {
    while (size > 0) {
      const ssize_t written = write(fd_.Get(), data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = SystemError(written < 0 ? errno : ENOSPC);
        return false;
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }
  bool Commit(FileError& error) override {
    // A file made by mkstemp is the owner's alone; the saved file is as any other.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd_.Get(), 0666 & ~mask) != 0 || close(fd_.Release()) != 0 ||
        rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = SystemError(errno);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  UniqueDescriptor fd_;
  std::string temporary_, path_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> PosixSystem::CreateOutputFile(const std::string& path,
                                                          FileError& error) {
  std::string temporary = path + ".XXXXXX";
  UniqueDescriptor fd(mkstemp(temporary.data()));
  if (!fd.Valid()) {
    error = SystemError(errno);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(std::move(fd), std::move(temporary), path);
}

int PosixSystem::WriteToStandardOutput(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(1, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // Nothing written and no error: the device takes no more.
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace orv
