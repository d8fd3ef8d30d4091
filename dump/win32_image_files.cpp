#include "dump/image_files.h"

#include "base/exit_status.h"
#include "batch/win32_system.h"
#include "image/win32_file_reader.h"

namespace orv {

// The path is WTF-8, as Win32System gives it.
int PlatformImageFiles::WithFile(const std::string& path, const FileWork& work, FileError& error) {
  Win32FileReader reader;
  error = reader.Open(Wtf8ToWide(path).c_str());
  if (error.Failed()) return kDumpCannotOpen;
  return work(reader);
}

}  // namespace orv
