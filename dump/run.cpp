#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "batch/inputs.h"
#include "batch/workers.h"
#include "dump/arguments.h"
#include "dump/convert.h"
#include "dump/dump.h"
#include "dump/error_line.h"
#include "dump/hex_dump.h"
#include "dump/resource_save.h"
#include "dump/text_table.h"
#include "dump/usage.h"
#include "image/header_summary.h"
#include "image/messages.h"
#include "image/text.h"

namespace orv {

namespace {

constexpr char kOutOfMemoryMessage[] = "orvaldin-dump: out of memory\n";

AddressKind KindOf(Conversion conversion) {
  switch (conversion) {
    case Conversion::kVa:
    case Conversion::kHexVa:
      return AddressKind::kVa;
    case Conversion::kRva:
    case Conversion::kHexRva:
      return AddressKind::kRva;
    default:
      return AddressKind::kOffset;
  }
}

const char* OptionName(Conversion conversion) {
  switch (conversion) {
    case Conversion::kVa:
      return "--va";
    case Conversion::kRva:
      return "--rva";
    case Conversion::kOffset:
      return "--offset";
    case Conversion::kHex:
      return "--hex";
    case Conversion::kHexRva:
      return "--hex-rva";
    case Conversion::kHexVa:
      return "--hex-va";
    default:
      return "--stamp";
  }
}

bool IsHex(Conversion conversion) {
  return conversion == Conversion::kHex || conversion == Conversion::kHexRva ||
         conversion == Conversion::kHexVa;
}

// What went to stdout before a message goes out before it, so that with 2>&1 the two
// keep the order of their writes, as each worker's streams do. Ties `err` to `out` for
// its life.
class TiedStreams {
 public:
  TiedStreams(std::ostream& err, std::ostream& out) : err_(err), before_(err.tie(&out)) {}
  ~TiedStreams() { err_.tie(before_); }
  TiedStreams(const TiedStreams&) = delete;
  TiedStreams& operator=(const TiedStreams&) = delete;

 private:
  std::ostream& err_;
  std::ostream* const before_;
};

// What each file of the run gets.
struct FileRun {
  const DumpArguments& parsed;
  BatchSystem& system;
  ImageFiles& files;
  HexArgument address;  // of a conversion
  HexRange bytes;       // of --hex and its kin
};

// Whether the file passes the signature checks; for --pe-only, which leaves out the
// files that do not.
bool PassesChecks(FileReader& reader) {
  BlockCacheReader file(reader);
  return ReadHeaderSummary(file).check == SignatureCheck::kOk;
}

// Dumps or converts one file; a file that cannot be opened or read is named on `err`
// with the reason, and in JSON gets its error line.
int WorkOnFile(const FileRun& run, const InputItem& item, std::ostream& out, std::ostream& err) {
  const DumpArguments& parsed = run.parsed;
  const std::string& path = item.path;
  const std::string name = run.system.DisplayName(path);
  FileError read_error;
  const FileWork work = [&](FileReader& reader) {
    if (parsed.batch.pe_only && !PassesChecks(reader)) {
      read_error = reader.ReadError();
      return kDumpOk;
    }
    const Conversion conversion = parsed.conversion;
    const int work_status =
        conversion == Conversion::kNone ? DumpImage(reader, name, parsed.options, out, err)
        : conversion == Conversion::kResourceData
            ? SaveResourceData(reader, name, parsed.resource, out, err)
        : IsHex(conversion)
            ? DumpBytes(reader, name, KindOf(conversion), run.bytes, parsed.options.json, out, err)
            : ConvertInImage(reader, name, KindOf(conversion), run.address, parsed.options.json,
                             out, err);
    read_error = reader.ReadError();
    return work_status;
  };
  // A path refused before it is opened answers as a file that cannot be opened.
  FileError open_error = item.error;
  int status = open_error.Failed() ? kDumpCannotOpen : run.files.WithFile(path, work, open_error);
  out.flush();
  if (!out) return kDumpWriteError;
  // A walk dumps the regular files of a folder; what else the system lists there (a
  // device, or a FIFO as Wine shows one) is no file to answer for.
  if (item.walked && open_error.kind == FileError::Kind::kNotRegularFile) return kDumpOk;
  const FileError& failure = open_error.Failed() ? open_error : read_error;
  if (failure.Failed()) {
    // A read that failed part way makes the file's output incomplete: the file counts
    // as one that could not be read, whatever else its dump found.
    const std::u16string reason = ReasonText(failure);
    err << Shown(FromUtf8(name)) << ": " << ToUtf8(kCannotOpenText) << '(' << Shown(reason)
        << ")\n";
    if (parsed.options.json) {
      WriteErrorLine(out, FromUtf8(name), reason);
      out.flush();
      if (!out) return kDumpWriteError;
    }
    status = kDumpCannotOpen;
  }
  return status;
}

// A folder or list that could not be read is named with the reason, in one write.
int WorkOn(const FileRun& run, const InputItem& item, std::ostream& out, std::ostream& err) {
  if (item.IsFile()) return WorkOnFile(run, item, out, err);
  const char* what = item.kind == InputItem::Kind::kUnreadFolder ? "cannot read the folder"
                                                                 : "cannot read the file list";
  err << Shown(FromUtf8(item.path)) + ": " + what + " (" + Shown(ReasonText(item.error)) + ")\n";
  return kDumpCannotOpen;
}

// The files and lists of the command line in its order.
Inputs InputsOf(const std::vector<std::string>& args, const DumpArguments& parsed) {
  std::vector<std::pair<size_t, Inputs::Input>> placed;
  for (size_t index : parsed.files) placed.push_back({index, {args[index], false}});
  for (const BatchArguments::List& list : parsed.batch.lists)
    placed.push_back({list.position, {list.path, true}});
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Inputs inputs;
  for (auto& [position, input] : placed) inputs.in_order.push_back(std::move(input));
  inputs.walk = parsed.batch.recursive;
  inputs.null_separated = parsed.batch.null_separated;
  return inputs;
}

size_t Workers(const DumpArguments& parsed, const InputSequence& inputs) {
  size_t workers = parsed.batch.jobs;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  if (const std::optional<size_t> count = inputs.KnownCount())
    workers = std::min(workers, std::max<size_t>(*count, 1));
  return std::min(workers, kMaxWorkers);
}

// The run itself; it stops at the first file after which `out` has failed.
int RunFiles(const std::vector<std::string>& args, BatchSystem& system, ImageFiles& files,
             std::ostream& out, std::ostream& err) {
  DumpArguments parsed = ParseDumpArguments(args);
  if (parsed.help) {
    out << DumpUsage();
    return kDumpOk;
  }
  if (!parsed.error.empty()) {
    err << "orvaldin-dump: " << Shown(FromUtf8(parsed.error)) << '\n' << DumpUsage();
    return kDumpCannotOpen;
  }
  if (parsed.version) {
    out << "orvaldin-dump " ORVALDIN_VERSION "\n";
    return kDumpOk;
  }
  FileRun run{parsed, system, files, {}, {}};
  if (IsHex(parsed.conversion)) {
    // An offset past 4 GiB and a PE32+ VA take sixteen digits; an RVA eight.
    const size_t digits = parsed.conversion == Conversion::kHexRva ? kHexDigits : 2 * kHexDigits;
    const std::optional<HexRange> range = ParseHexRange(parsed.conversion_text, digits);
    if (!range) {
      err << "orvaldin-dump: "
          << ValueError(OptionName(parsed.conversion), parsed.conversion_text,
                        "1 to " + std::to_string(digits) +
                            " hexadecimal digits, 0x optional, then :LENGTH, decimal or 0x "
                            "hexadecimal, if any")
          << '\n';
      return kDumpFormatError;
    }
    run.bytes = *range;
  } else if (parsed.conversion != Conversion::kNone &&
             parsed.conversion != Conversion::kResourceData) {
    // Sixteen digits for a VA, which a PE32+ image may need; each PE32 image refuses
    // more than eight.
    const size_t digits = parsed.conversion == Conversion::kVa ? 2 * kHexDigits : kHexDigits;
    const std::optional<HexArgument> value = ParseHexArgument(parsed.conversion_text, digits);
    if (!value) {
      err << "orvaldin-dump: "
          << HexArgumentError(OptionName(parsed.conversion), parsed.conversion_text, digits)
          << '\n';
      return kDumpFormatError;
    }
    if (parsed.conversion == Conversion::kStamp)
      return DecodeStamp(static_cast<uint32_t>(value->value), parsed.options.json, out);
    run.address = *value;
  }

  InputSequence inputs(InputsOf(args, parsed), system);
  const size_t workers = Workers(parsed, inputs);
  if (workers > 1) {
    const auto fewer = [&](size_t running, const std::string& reason) {
      err << "orvaldin-dump: " << running << " of " << workers
          << " workers run, no more could be started (" << reason << ")\n";
    };
    return RunInOrder(
        workers, [&](InputItem& item) { return inputs.Next(item); },
        [&](const InputItem& item, std::ostream& item_out, std::ostream& item_err) {
          return WorkOn(run, item, item_out, item_err);
        },
        fewer, out, err);
  }
  int status = kDumpOk;
  InputItem item;
  while (inputs.Next(item)) {
    const int file_status = WorkOn(run, item, out, err);
    out.flush();
    if (!out) return kDumpWriteError;
    status = std::max(status, file_status);
  }
  return status;
}

}  // namespace

int RunDump(const std::vector<std::string>& args, BatchSystem& system, ImageFiles& files,
            CheckedOutput& output, std::ostream& err) {
  std::ostream out(&output);
  const TiedStreams tied(err, out);
  int status = kDumpOk;
  try {
    status = RunFiles(args, system, files, out, err);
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
