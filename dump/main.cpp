// orvaldin-dump: the header summary and the tables of image files, or one conversion,
// on the terminal.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "batch/output.h"
#include "dump/image_files.h"
#include "dump/run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "batch/win32_system.h"
#else
#include "batch/posix_system.h"
#endif

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) {
  std::set_terminate(orv::EndOnUncaughtException);
  // UTF-8 bytes go out as they are, with no code page and no CR added.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  // As WTF-8, so that every wide argument, a path with an unpaired surrogate too, opens.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(orv::WideToWtf8(argv[i]));
  orv::CheckedOutput output(orv::Win32System::WriteToStandardOutput);
  orv::Win32System system;
  orv::PlatformImageFiles files;
  return orv::RunDump(args, system, files, output, std::cerr);
}

#else

int main(int argc, char** argv) {
  std::set_terminate(orv::EndOnUncaughtException);
  // A closed pipe then fails the write with EPIPE, which ends the run with its own
  // status, instead of killing the process at some later write.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  orv::CheckedOutput output(orv::PosixSystem::WriteToStandardOutput);
  orv::PosixSystem system;
  orv::PlatformImageFiles files;
  return orv::RunDump(args, system, files, output, std::cerr);
}

#endif
