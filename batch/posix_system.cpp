#include "posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf.h"

namespace orv {

namespace {

FileError SystemError(int code) {
  return {FileError::Kind::kSystem, FromUtf8(std::strerror(code))};
}

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorSource() override {
    if (owned_) close(fd_);
  }
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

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
  bool owned_;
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
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return SystemError(errno);
  const int fd = dirfd(folder);
  FileError error;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) error = SystemError(errno);
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    entries.push_back({name, KindOf(fd, *entry)});
  }
  closedir(folder);
  return error;
}

std::string PosixSystem::Join(const std::string& folder, const std::string& name) const {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::unique_ptr<ByteSource> PosixSystem::OpenList(const std::string& path, FileError& error) {
  if (path == "-") return std::make_unique<DescriptorSource>(0, false);
  // A FIFO is welcome here, as for a list from a process substitution: this open may
  // wait for its writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(errno);
    return nullptr;
  }
  return std::make_unique<DescriptorSource>(fd, true);
}

}  // namespace orv
