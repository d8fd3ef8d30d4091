/*
 * Opens a path with the POSIX reader, which lives just as long as the work on it.
 */
#include "dump/image_files.h"

#include "base/exit_status.h"
#include "image/posix_file_reader.h"

namespace orv {

int PlatformImageFiles::WithFile(const std::string& path, const FileWork& work, FileError& error) {
  PosixFileReader reader;
  error = reader.Open(path);
  if (error.Failed()) return kDumpCannotOpen;
  return work(reader);
}

}  // namespace orv
