// orvaldin-dump: the header summary and the tables of image files, or one conversion,
// on the terminal.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/output.h"
#include "dump/run.h"
#include "image/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "image/win32_file_reader.h"
#else
#include "image/posix_file_reader.h"
#endif

namespace {

int WriteToStandardOutput(const char* data, size_t size) {
  return orv::WriteToDescriptor(1, data, size);
}

}  // namespace

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) {
  std::set_terminate(orv::EndOnUncaughtException);
  // UTF-8 bytes go out as they are, with no code page and no CR added.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string wide(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]));
    args.push_back(orv::ToUtf8(wide));
  }
  orv::CheckedOutput output(WriteToStandardOutput);
  return orv::RunDump(
      args,
      [&](size_t index, const orv::FileWork& work, orv::FileError& error) {
        // The wide argument itself, so that a path in any script opens.
        Win32FileReader reader;
        error = reader.Open(argv[index + 1]);
        if (error.Failed()) return orv::kDumpCannotOpen;
        return work(reader);
      },
      output, std::cerr);
}

#else

int main(int argc, char** argv) {
  std::set_terminate(orv::EndOnUncaughtException);
  // A closed pipe then fails the write with EPIPE, which ends the run with its own
  // status, instead of killing the process at some later write.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  orv::CheckedOutput output(WriteToStandardOutput);
  return orv::RunDump(
      args,
      [&](size_t index, const orv::FileWork& work, orv::FileError& error) {
        orv::PosixFileReader reader;
        error = reader.Open(args[index]);
        if (error.Failed()) return orv::kDumpCannotOpen;
        return work(reader);
      },
      output, std::cerr);
}

#endif
