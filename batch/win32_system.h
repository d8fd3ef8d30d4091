// A batch's folders and lists on Windows: the wide calls throughout, with each path
// held as WTF-8 (UTF-8 that also keeps an unpaired surrogate), so that every name the
// system gives opens again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "batch/system.h"

namespace orv {

std::string WideToWtf8(std::wstring_view text);
// Bytes that are not UTF-8 (of a list) become U+FFFD.
std::wstring Wtf8ToWide(std::string_view text);

class Win32System final : public BatchSystem {
 public:
  bool IsFolder(const std::string& path) override;
  FileError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  std::string Join(const std::string& folder, const std::string& name) const override;
  std::unique_ptr<ByteSource> OpenList(const std::string& path, FileError& error) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, FileError& error) override;
  std::string DisplayName(const std::string& path) const override;
  bool ListLinesMayEndWithCr() const override { return true; }

  // Writes all of `data` to standard output with WriteFile; returns 0 or the errno that
  // the failure comes nearest to. A CheckedOutput's writer.
  static int WriteToStandardOutput(const char* data, size_t size);
};

}  // namespace orv
