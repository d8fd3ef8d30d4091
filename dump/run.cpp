#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "dump/arguments.h"
#include "dump/convert.h"
#include "dump/dump.h"
#include "dump/text_table.h"
#include "image/messages.h"
#include "image/text.h"

namespace orv {

namespace {

constexpr char kOutOfMemoryMessage[] = "orvaldin-dump: out of memory\n";

// An argument as it may be shown on a terminal.
std::string Shown(std::u16string_view text) {
  return ToUtf8(EscapeControls(text));
}

AddressKind KindOf(Conversion conversion) {
  switch (conversion) {
    case Conversion::kVa:
      return AddressKind::kVa;
    case Conversion::kRva:
      return AddressKind::kRva;
    default:
      return AddressKind::kOffset;
  }
}

// The run itself; it stops at the first file after which `out` has failed.
int RunFiles(const std::vector<std::string>& args, const WithFile& with_file, std::ostream& out,
             std::ostream& err) {
  DumpArguments parsed = ParseDumpArguments(args);
  if (parsed.help) {
    out << kDumpUsage;
    return kDumpOk;
  }
  if (!parsed.error.empty()) {
    err << "orvaldin-dump: " << Shown(FromUtf8(parsed.error)) << '\n' << kDumpUsage;
    return kDumpCannotOpen;
  }
  const bool json = parsed.options.json;
  if (parsed.conversion == Conversion::kStamp)
    return DecodeStamp(parsed.conversion_text, json, out, err);
  int status = kDumpOk;
  for (size_t index : parsed.files) {
    FileError open_error;
    FileError read_error;
    int file_status = with_file(
        index,
        [&](FileReader& reader) {
          const int work_status =
              parsed.conversion == Conversion::kNone
                  ? DumpImage(reader, args[index], parsed.options, out, err)
                  : ConvertInImage(reader, args[index], KindOf(parsed.conversion),
                                   parsed.conversion_text, json, out, err);
          read_error = reader.ReadError();
          return work_status;
        },
        open_error);
    out.flush();
    if (!out) return kDumpWriteError;
    const FileError& failure = open_error.Failed() ? open_error : read_error;
    if (failure.Failed()) {
      // A read that failed part way makes the file's output incomplete: the file counts
      // as one that could not be read, whatever else its dump found.
      err << Shown(FromUtf8(args[index])) << ": " << ToUtf8(kCannotOpenText) << '('
          << Shown(ReasonText(failure)) << ")\n";
      file_status = kDumpCannotOpen;
    }
    status = std::max(status, file_status);
  }
  return status;
}

}  // namespace

int RunDump(const std::vector<std::string>& args, const WithFile& with_file, CheckedOutput& output,
            std::ostream& err) {
  std::ostream out(&output);
  int status = kDumpOk;
  try {
    status = RunFiles(args, with_file, out, err);
  } catch (const std::bad_alloc&) {
    out.flush();
    err << kOutOfMemoryMessage;
    return kDumpOutOfMemory;
  } catch (const std::exception& failure) {
    out.flush();
    err << "orvaldin-dump: internal error: " << failure.what() << '\n';
    return kDumpInternalError;
  } catch (...) {
    out.flush();
    err << "orvaldin-dump: internal error\n";
    return kDumpInternalError;
  }
  out.flush();
  if (output.Error() == 0) return status;
  // A reader that has gone away needs no message.
  if (output.Error() != EPIPE)
    err << "orvaldin-dump: write error: " << std::strerror(output.Error()) << '\n';
  return kDumpWriteError;
}

void EndOnUncaughtException() {
  const char* message = "orvaldin-dump: internal error\n";
  int status = kDumpInternalError;
  if (std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      message = kOutOfMemoryMessage;
      status = kDumpOutOfMemory;
    } catch (...) {
    }
  }
  std::fputs(message, stderr);
  std::_Exit(status);
}

}  // namespace orv
