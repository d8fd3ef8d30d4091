// A batch's folders and lists on a POSIX system: paths are the system's own bytes.
#pragma once

#include <cstddef>

#include "batch/system.h"

namespace orv {

class PosixSystem final : public BatchSystem {
 public:
  bool IsFolder(const std::string& path) override;
  FileError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  std::string Join(const std::string& folder, const std::string& name) const override;
  std::unique_ptr<ByteSource> OpenList(const std::string& path, FileError& error) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, FileError& error) override;

  // Writes all of `data` to standard output, again after an interruption or a short
  // write; returns 0 or the errno of the failure. A CheckedOutput's writer.
  static int WriteToStandardOutput(const char* data, size_t size);
};

}  // namespace orv
