// How the dump opens the file of an item: with the platform's reader, or a test's own.
#pragma once

#include <functional>
#include <string>

#include "image/file_reader.h"

namespace orv {

// The work on one open file; returns its exit status.
using FileWork = std::function<int(FileReader& reader)>;

// May be called from any worker at any time.
class ImageFiles {
 public:
  virtual ~ImageFiles() = default;
  // Opens `path` and returns what `work` returns on its reader; when the file cannot be
  // opened, says why in `error` instead, does not call `work` and returns
  // kDumpCannotOpen.
  virtual int WithFile(const std::string& path, const FileWork& work, FileError& error) = 0;
};

// The platform's reader, on a path as the platform's BatchSystem gives it. The build
// compiles posix_image_files.cpp or win32_image_files.cpp.
class PlatformImageFiles final : public ImageFiles {
 public:
  int WithFile(const std::string& path, const FileWork& work, FileError& error) override;
};

}  // namespace orv
