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
#include "listings/memory/saved_image.h"
#include "listings/table_registry.h"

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

// "C:\path\module.dll (process 1234)": how the output names a module in memory.
std::u16string ModuleDisplayName(RunningModule& module) {
  return module.Module().path + u" (process " + Decimal(module.ProcessId()) + u")";
}

// --save-image: the module's memory as an image file, written whole or not at all. A
// memory that cannot be read is said by the caller.
int SaveModuleImage(const std::string& path, BatchSystem& system, RunningModule& module,
                    std::u16string_view name, std::ostream& err) {
  FileError error;
  if (std::unique_ptr<OutputFile> file = system.CreateOutputFile(path, error)) {
    BlockCacheReader memory(module.Memory());
    SavedImage image(memory, module.Module().base);
    if (image.Write(
            [&](const uint8_t* data, size_t size) { return file->Write(data, size, error); }) &&
        file->Commit(error))
      return kDumpOk;
    if (module.Memory().ReadError().Failed()) return kDumpCannotOpen;
  }
  err << Shown(name) << ": cannot write " << Shown(FromUtf8(path)) << " ("
      << Shown(ReasonText(error)) << ")\n";
  return kDumpCannotOpen;
}

// The tables of a process's module, the saved image, and what went wrong with either.
int WorkOnModule(const DumpArguments& parsed, BatchSystem& system, RunningModule& module,
                 std::ostream& out, std::ostream& err) {
  const std::u16string name = ModuleDisplayName(module);
  int status = kDumpOk;
  if (!parsed.options.tables.Empty())
    status = DumpModuleImage(module, ToUtf8(name), parsed.options, out, err);
  out.flush();
  if (!out) return kDumpWriteError;
  // As for a file, what could not be read makes the output incomplete: the module counts as
  // one that could not be read, whatever else was found.
  bool failed = false;
  if (!module.Memory().ReadError().Failed() && !parsed.save_image.empty())
    failed = SaveModuleImage(parsed.save_image, system, module, name, err) != kDumpOk;
  const TableEntry* comparison = TableOfOption("--compare-file");
  if (comparison != nullptr && parsed.options.tables.Has(*comparison) &&
      module.FileFailure().Failed()) {
    err << Shown(name) << ": cannot read the module's file " << Shown(module.Module().path) << " ("
        << Shown(ReasonText(module.FileFailure())) << ")\n";
    failed = true;
  }
  if (module.Memory().ReadError().Failed()) {
    const std::u16string reason = ReasonText(module.Memory().ReadError());
    err << Shown(name) << ": cannot read the module's memory (" << Shown(reason) << ")\n";
    if (parsed.options.json) WriteErrorLine(out, name, reason);
    return kDumpCannotOpen;
  }
  if (!module.Memory().UnreadablePages().empty()) {
    err << Shown(name) << ": " << Shown(UnreadablePagesText(module.Memory().UnreadablePages()))
        << '\n';
    status = std::max(status, kDumpTruncated);
  }
  return failed ? kDumpCannotOpen : status;
}

// --process: the one module that it names.
int WorkOnProcess(const DumpArguments& parsed, BatchSystem& system, ImageFiles& files,
                  std::ostream& out, std::ostream& err) {
  const ProcessChoice& choice = parsed.process_choice;
  std::u16string reason;
  const int status = files.WithProcessModule(
      choice, [&](RunningModule& module) { return WorkOnModule(parsed, system, module, out, err); },
      reason);
  if (!reason.empty()) {
    std::u16string asked = u"process " + Decimal(choice.process_id);
    if (!choice.module.empty()) asked += u":" + FromUtf8(choice.module);
    err << "orvaldin-dump: " << Shown(asked) << ": " << Shown(reason) << '\n';
    if (parsed.options.json) WriteErrorLine(out, asked, reason);
  }
  out.flush();
  return out ? status : kDumpWriteError;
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
  if (parsed.process) return WorkOnProcess(parsed, system, files, out, err);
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
