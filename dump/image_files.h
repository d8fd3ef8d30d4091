// How the dump opens the file of an item, or the module of a running process: with the
// platform's readers, or a test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image/file_reader.h"
#include "image/running_module.h"

namespace orv {

// The work on one open file; returns its exit status.
using FileWork = std::function<int(FileReader& reader)>;
// The work on one module of a running process; returns its exit status.
using ModuleWork = std::function<int(RunningModule& module)>;

// The module that --process PID[:MODULE] names.
struct ProcessChoice {
  uint32_t process_id = 0;
  // Its file name or full path, in any case (UTF-8); empty for the process's main module.
  std::string module;
};

// May be called from any worker at any time.
class ImageFiles {
 public:
  virtual ~ImageFiles() = default;
  // Opens `path` and returns what `work` returns on its reader; when the file cannot be
  // opened, says why in `error` instead, does not call `work` and returns
  // kDumpCannotOpen.
  virtual int WithFile(const std::string& path, const FileWork& work, FileError& error) = 0;
  // Opens the process and finds the module that `choice` names, and returns what `work`
  // returns on it; when either cannot be had, says why in `reason` instead, does not call
  // `work` and returns kDumpCannotOpen. Only the Windows builds read processes; here it
  // says so.
  virtual int WithProcessModule(const ProcessChoice& choice, const ModuleWork& work,
                                std::u16string& reason);
};

// The platform's readers, on a path as the platform's BatchSystem gives it. The build
// compiles posix_image_files.cpp or win32_image_files.cpp.
class PlatformImageFiles final : public ImageFiles {
 public:
  int WithFile(const std::string& path, const FileWork& work, FileError& error) override;
#ifdef _WIN32
  int WithProcessModule(const ProcessChoice& choice, const ModuleWork& work,
                        std::u16string& reason) override;
#endif
};

// What a build that cannot read processes says of --process.
inline constexpr char16_t kNoProcessesText[] =
    u"this build cannot read processes; the Windows builds of orvaldin-dump can";

}  // namespace orv
