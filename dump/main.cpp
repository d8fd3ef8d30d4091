// orvaldin-dump: the header summary and the tables of image files, or one conversion,
// on the terminal.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "dump/arguments.h"
#include "dump/convert.h"
#include "dump/dump.h"
#include "dump/text_table.h"
#include "image/messages.h"
#include "image/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "app/win32_file_reader.h"
#else
#include "image/posix_file_reader.h"
#endif

namespace {

// An argument as it may be shown on a terminal.
std::string Shown(const std::string& arg) {
  return orv::ToUtf8(orv::EscapeControls(orv::FromUtf8(arg)));
}

orv::AddressKind KindOf(orv::Conversion conversion) {
  switch (conversion) {
    case orv::Conversion::kVa:
      return orv::AddressKind::kVa;
    case orv::Conversion::kRva:
      return orv::AddressKind::kRva;
    default:
      return orv::AddressKind::kOffset;
  }
}

// Dumps or converts in every file named on the command line; `with_file` opens argument
// i and hands its reader to the work given, or returns -1 when it cannot be opened.
template <typename WithFile>
int Run(const std::vector<std::string>& args, WithFile with_file) {
  orv::DumpArguments parsed = orv::ParseDumpArguments(args);
  if (parsed.help) {
    std::cout << orv::kDumpUsage;
    return orv::kDumpOk;
  }
  if (!parsed.error.empty()) {
    std::cerr << "orvaldin-dump: " << Shown(parsed.error) << '\n' << orv::kDumpUsage;
    return orv::kDumpCannotOpen;
  }
  const bool json = parsed.options.json;
  if (parsed.conversion == orv::Conversion::kStamp)
    return orv::DecodeStamp(parsed.conversion_text, json, std::cout, std::cerr);
  int status = orv::kDumpOk;
  for (size_t index : parsed.files) {
    int file_status = with_file(index, [&](orv::FileReader& reader) {
      if (parsed.conversion == orv::Conversion::kNone)
        return orv::DumpImage(reader, args[index], parsed.options, std::cout, std::cerr);
      return orv::ConvertInImage(reader, args[index], KindOf(parsed.conversion),
                                 parsed.conversion_text, json, std::cout, std::cerr);
    });
    if (file_status < 0) {
      std::cout.flush();
      std::cerr << Shown(args[index]) << ": " << orv::ToUtf8(orv::kCannotOpenText) << '\n';
      file_status = orv::kDumpCannotOpen;
    }
    status = std::max(status, file_status);
  }
  std::cout.flush();
  return status;
}

}  // namespace

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) {
  // UTF-8 bytes go out as they are, with no code page and no CR added.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string wide(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]));
    args.push_back(orv::ToUtf8(wide));
  }
  return Run(args, [&](size_t index, auto work) {
    // The wide argument itself, so that a path in any script opens.
    UniqueFile file(OpenFileForReading(argv[index + 1]));
    if (!file.Valid()) return -1;
    Win32FileReader reader(file.Get());
    return work(reader);
  });
}

#else

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return Run(args, [&](size_t index, auto work) {
    orv::PosixFileReader reader;
    if (!reader.Open(args[index])) return -1;
    return work(reader);
  });
}

#endif
