// The dump's run over its command line when something fails that is not the file's
// content: a write, an allocation, a read part way, an exception that escapes.
#include "dump/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dump/dump.h"
#include "tests/dump/json_value.h"
#include "tests/support/failing_reader.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using Failure = test::FailingReader::Failure;
using Args = std::vector<std::string>;

// 20,000 exports with long names: the dump is many times the output's buffer, and the
// listing reads the file block after block, nearly all of them for the names.
const std::vector<uint8_t>& LongImage() {
  static const std::vector<uint8_t> bytes = [] {
    test::PeBuilder pe(0x400);
    const size_t text = pe.AddSection(".text", 0x800000, 0x1000, 0x800000, 0x400);
    pe.LayoutExports(text, 0, test::ManyNamedExports("long.dll", 20000, 240));
    return pe.Bytes();
  }();
  return bytes;
}

const std::vector<uint8_t>& SmallImage() {
  static const std::vector<uint8_t> bytes = [] {
    test::PeBuilder pe(0x400);
    pe.AddSection(".text", 0x1000, 0x1000, 0x200, 0x200);
    return pe.Bytes();
  }();
  return bytes;
}

// Standard output that takes `limit` bytes and then fails with `error`.
struct Sink {
  size_t limit = SIZE_MAX;
  int error = 0;
  std::string bytes;
  bool failed = false;
  int writes_after_failure = 0;

  int Write(const char* data, size_t size) {
    if (failed) ++writes_after_failure;
    if (bytes.size() + size > limit) {
      failed = true;
      return error;
    }
    bytes.append(data, size);
    return 0;
  }
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> opened;
  uint64_t long_reads = 0;  // the reads of long.dll
};

// The files of the runs: long.dll and small.dll are the images above, with long.dll's
// read number `failing_read` failing as `failure` says; any other file is missing.
class FakeSystem final : public BatchSystem, public ImageFiles {
 public:
  FakeSystem(Failure failure, uint64_t failing_read)
      : failure_(failure), failing_read_(failing_read) {}

  int WithFile(const std::string& path, const FileWork& work, FileError& error) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      opened_.push_back(path);
    }
    if (path == "small.dll") {
      test::FailingReader small(SmallImage(), 0, Failure::kNone);
      return work(small);
    }
    if (path != "long.dll") {
      error = {FileError::Kind::kSystem, u"No such file or directory"};
      return kDumpCannotOpen;
    }
    auto reader = std::make_shared<test::FailingReader>(LongImage(), failing_read_, failure_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      long_readers_.push_back(reader);
    }
    return work(*reader);
  }
  bool IsFolder(const std::string&) override { return false; }
  FileError ListFolder(const std::string&, std::vector<FolderEntry>&) override { return {}; }
  std::string Join(const std::string& folder, const std::string& name) const override {
    return folder + "/" + name;
  }
  std::unique_ptr<ByteSource> OpenList(const std::string&, FileError& error) override {
    error = {FileError::Kind::kSystem, u"No such file or directory"};
    return nullptr;
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string&, FileError& error) override {
    error = {FileError::Kind::kSystem, u"Read-only file system"};
    return nullptr;
  }

  std::vector<std::string> Opened() const { return opened_; }
  // The reads of every opening of long.dll, kept past the run so that they are counted
  // however it ended.
  uint64_t LongReads() const {
    uint64_t reads = 0;
    for (const auto& reader : long_readers_) reads += reader->Reads();
    return reads;
  }

 private:
  const Failure failure_;
  const uint64_t failing_read_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::shared_ptr<test::FailingReader>> long_readers_;
};

// Runs the dump over `args` with `jobs` workers.
Outcome RunOver(const Args& args, Sink& sink, Failure failure = Failure::kNone,
                uint64_t failing_read = 0, int jobs = 1) {
  Outcome outcome;
  std::ostringstream err;
  FakeSystem system(failure, failing_read);
  Args with_jobs = {"-j", std::to_string(jobs)};
  with_jobs.insert(with_jobs.end(), args.begin(), args.end());
  {
    CheckedOutput output([&sink](const char* data, size_t size) { return sink.Write(data, size); });
    outcome.status = RunDump(with_jobs, system, system, output, err);
  }
  outcome.opened = system.Opened();
  outcome.long_reads = system.LongReads();
  outcome.out = sink.bytes;
  outcome.err = err.str();
  return outcome;
}

Outcome RunOver(const Args& args, Failure failure = Failure::kNone, uint64_t failing_read = 0,
                int jobs = 1) {
  Sink sink;
  return RunOver(args, sink, failure, failing_read, jobs);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

struct WriteFailureCase {
  const char* name;
  int error;
  const char* message;
};

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

// The first write that fails ends the run: nothing more is read or written, the next
// file is never opened, and a closed pipe ends it without a word.
TEST_P(WriteFailureTest, EndsTheRunAtOnce) {
  const Args args = {"--json", "long.dll", "small.dll"};
  const Outcome complete = RunOver(args);
  ASSERT_EQ(complete.status, kDumpOk) << complete.err;
  ASSERT_GT(complete.out.size(), 4 * 64 * 1024u) << "the dump must fill the buffer many times";

  Sink sink;
  sink.limit = 100 * 1000;  // the first block goes out, the second fails
  sink.error = GetParam().error;
  const Outcome failed = RunOver(args, sink);
  EXPECT_EQ(failed.status, kDumpWriteError);
  EXPECT_EQ(failed.err, GetParam().message);
  EXPECT_EQ(failed.opened, Args{"long.dll"});
  EXPECT_EQ(sink.writes_after_failure, 0);
  EXPECT_FALSE(failed.out.empty());
  EXPECT_TRUE(StartsWith(complete.out, failed.out)) << "what went out is the dump's start";
  EXPECT_LT(failed.long_reads * 5, complete.long_reads)
      << "the listing went on after the failure: " << failed.long_reads << " reads of "
      << complete.long_reads;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WriteFailureTest,
    ::testing::Values(WriteFailureCase{"NoSpace", ENOSPC,
                                       "orvaldin-dump: write error: No space left on device\n"},
                      WriteFailureCase{"IoError", EIO,
                                       "orvaldin-dump: write error: Input/output error\n"},
                      WriteFailureCase{"ClosedPipe", EPIPE, ""}),
    CaseName<WriteFailureCase>);

// Help, conversions and both dump forms: each fails on its very first write.
TEST(RunDump, ChecksTheOutputOfEveryKindOfRun) {
  const std::vector<Args> runs = {
      {"--help"},
      {"--stamp", "5F5E1000"},
      {"--json", "--stamp", "5F5E1000"},
      {"--rva", "1000", "small.dll"},
      {"--json", "--offset", "200", "small.dll"},
      {"small.dll"},
      {"--json", "--sections", "small.dll"},
  };
  for (const Args& args : runs) {
    const std::string shown = ::testing::PrintToString(args);
    ASSERT_EQ(RunOver(args).status, kDumpOk) << shown;
    Sink sink;
    sink.limit = 0;
    sink.error = ENOSPC;
    const Outcome failed = RunOver(args, sink);
    EXPECT_EQ(failed.status, kDumpWriteError) << shown;
    EXPECT_EQ(failed.err, "orvaldin-dump: write error: No space left on device\n") << shown;
  }
}

struct SeamCase {
  const char* name;
  Args args;
  Failure failure;
  bool late;  // the failure comes half way through the file's reads, else at the first
  int status;
  const char* message;
};

class ExceptionTest : public ::testing::TestWithParam<SeamCase> {};

// An exception ends the run with a status of its own, never one that means something
// else (a file stopped at --max-rows, say); what was written before it stays.
TEST_P(ExceptionTest, EndsTheRunWithItsOwnStatus) {
  const SeamCase& c = GetParam();
  const Outcome complete = RunOver(c.args);
  ASSERT_LE(complete.status, kDumpTruncated) << complete.err;
  const uint64_t failing_read = c.late ? complete.long_reads / 2 : 0;
  ASSERT_LT(failing_read, complete.long_reads);

  const Outcome failed = RunOver(c.args, c.failure, failing_read);
  EXPECT_EQ(failed.status, c.status);
  EXPECT_EQ(failed.err, c.message);
  EXPECT_EQ(failed.opened, Args{"long.dll"}) << "the run ends with the file";
  EXPECT_TRUE(StartsWith(complete.out, failed.out)) << failed.out.substr(0, 200);
  if (c.late) {
    EXPECT_FALSE(failed.out.empty());
  }
}

const char kOutOfMemory[] = "orvaldin-dump: out of memory\n";
const char kInternalError[] = "orvaldin-dump: internal error: the seam's failure\n";

INSTANTIATE_TEST_SUITE_P(Seam, ExceptionTest,
                         ::testing::Values(SeamCase{"JsonAtOnce",
                                                    {"--json", "long.dll", "small.dll"},
                                                    Failure::kOutOfMemory,
                                                    false,
                                                    6,
                                                    kOutOfMemory},
                                           SeamCase{"JsonHalfWay",
                                                    {"--json", "long.dll", "small.dll"},
                                                    Failure::kOutOfMemory,
                                                    true,
                                                    6,
                                                    kOutOfMemory},
                                           SeamCase{"TextHalfWay",
                                                    {"long.dll", "small.dll"},
                                                    Failure::kOutOfMemory,
                                                    true,
                                                    6,
                                                    kOutOfMemory},
                                           SeamCase{"WithRowLimit",
                                                    {"--max-rows=5", "long.dll", "small.dll"},
                                                    Failure::kOutOfMemory,
                                                    false,
                                                    6,
                                                    kOutOfMemory},
                                           SeamCase{"Conversion",
                                                    {"--rva", "1000", "long.dll", "small.dll"},
                                                    Failure::kOutOfMemory,
                                                    false,
                                                    6,
                                                    kOutOfMemory},
                                           SeamCase{"OtherException",
                                                    {"--json", "long.dll", "small.dll"},
                                                    Failure::kException,
                                                    true,
                                                    7,
                                                    kInternalError}),
                         CaseName<SeamCase>);

// A read that fails part way leaves the file's output as far as it got, well-formed,
// says why the file could not be read (in JSON also on a line of its own), and the run
// goes on with the next file.
TEST(RunDump, AReadThatFailsPartWayCountsAsAFileThatCannotBeRead) {
  const Args args = {"--json", "long.dll", "small.dll"};
  const Outcome complete = RunOver(args);
  const Outcome failed = RunOver(args, Failure::kReadError, complete.long_reads / 2);
  EXPECT_EQ(failed.status, kDumpCannotOpen);
  EXPECT_EQ(failed.err, "long.dll: 无法打开选定的文件！(Input/output error)\n");
  EXPECT_EQ(failed.opened, (Args{"long.dll", "small.dll"}));
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = failed.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(failed.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << failed.out.substr(0, 200);
  test::JsonValue first, second;
  ASSERT_TRUE(test::ParseJson(lines[0], first));
  EXPECT_EQ(first["file"].text, "long.dll");
  const size_t rows = first["exports"]["rows"].items.size();
  EXPECT_GT(rows, 0u) << "the rows read before the failure stay";
  EXPECT_LT(rows, 20000u);
  EXPECT_EQ(lines[1], R"({"file":"long.dll","error":"Input/output error"})");
  EXPECT_EQ(lines[2] + "\n", complete.out.substr(complete.out.find('\n') + 1));
}

// Files that write much more than a worker holds, little, or only a message, in both
// forms: any number of workers writes the same bytes and gives the same status.
TEST(RunDump, ParallelRunsWriteWhatOneWorkerWrites) {
  const std::vector<Args> runs = {
      {"--json", "small.dll", "long.dll", "missing.dll", "long.dll", "small.dll", "small.dll",
       "long.dll", "missing.dll", "small.dll"},
      {"missing.dll", "long.dll", "small.dll", "small.dll", "long.dll"},
      {"--json", "--max-rows", "100", "long.dll", "small.dll", "long.dll", "missing.dll"},
      {"--rva", "1000", "long.dll", "small.dll", "missing.dll", "small.dll"},
  };
  for (const Args& args : runs) {
    const std::string shown = ::testing::PrintToString(args);
    const Outcome one = RunOver(args);
    ASSERT_GT(one.status, kDumpOk) << shown;
    for (int jobs : {2, 3, 8}) {
      const Outcome many = RunOver(args, Failure::kNone, 0, jobs);
      EXPECT_EQ(many.status, one.status) << shown << jobs;
      EXPECT_TRUE(many.out == one.out) << shown << jobs;
      EXPECT_EQ(many.err, one.err) << shown << jobs;
    }
  }
}

// Standard error into the file of standard output, unbuffered, as 2>&1 makes it.
class MergedErr final : public std::streambuf {
 public:
  explicit MergedErr(Sink& sink) : sink_(sink) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    sink_.bytes += ch;
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    sink_.bytes.append(data, static_cast<size_t>(size));
    return size;
  }

 private:
  Sink& sink_;
};

// Both streams into one file: what a file writes to stderr after its rows (the row
// limit's message, an error line's reason) comes after them, held or not, for any
// number of workers.
TEST(RunDump, ParallelRunsInterleaveTheTwoStreamsAsOneWorkerDoes) {
  const std::pair<Args, std::string> runs[] = {
      {{"--max-rows", "100", "small.dll", "long.dll", "missing.dll", "long.dll", "small.dll"},
       "\nlong.dll: stopped after 100 rows"},
      {{"--json", "--max-rows=15000", "long.dll", "missing.dll", "long.dll", "small.dll",
        "long.dll", "missing.dll"},
       "\nlong.dll: stopped after 15000 rows"},
      {{"--rva", "1000", "long.dll", "missing.dll", "small.dll"}, "\nmissing.dll: "},
  };
  for (const auto& [args, message] : runs) {
    std::string one;
    for (int jobs : {1, 2, 3, 8}) {
      Sink sink;
      MergedErr merged(sink);
      std::ostream err(&merged);
      FakeSystem system(Failure::kNone, 0);
      Args with_jobs = {"-j", std::to_string(jobs)};
      with_jobs.insert(with_jobs.end(), args.begin(), args.end());
      {
        CheckedOutput output(
            [&sink](const char* data, size_t size) { return sink.Write(data, size); });
        EXPECT_GT(RunDump(with_jobs, system, system, output, err), kDumpOk);
      }
      if (jobs == 1) {
        one = sink.bytes;
        ASSERT_NE(one.find(message), std::string::npos) << one.substr(0, 200);
        continue;
      }
      EXPECT_TRUE(sink.bytes == one) << ::testing::PrintToString(args) << jobs;
    }
  }
}

// With several workers too, a failed write or an exception ends the run with its own
// status and message, and what went out is the start of the complete output.
TEST(RunDump, AParallelRunEndsAtItsFirstFailure) {
  const Args args = {"--json", "small.dll", "long.dll", "small.dll", "long.dll", "long.dll"};
  const Outcome complete = RunOver(args);
  ASSERT_EQ(complete.status, kDumpOk) << complete.err;
  for (int jobs : {2, 8}) {
    Sink sink;
    sink.limit = 300 * 1000;
    sink.error = ENOSPC;
    const Outcome full = RunOver(args, sink, Failure::kNone, 0, jobs);
    EXPECT_EQ(full.status, kDumpWriteError) << jobs;
    EXPECT_EQ(full.err, "orvaldin-dump: write error: No space left on device\n") << jobs;
    EXPECT_EQ(sink.writes_after_failure, 0) << jobs;
    EXPECT_TRUE(StartsWith(complete.out, full.out)) << jobs;

    const Outcome thrown = RunOver(args, Failure::kOutOfMemory, complete.long_reads / 6, jobs);
    EXPECT_EQ(thrown.status, kDumpOutOfMemory) << jobs;
    EXPECT_EQ(thrown.err, kOutOfMemory) << jobs;
    EXPECT_TRUE(StartsWith(complete.out, thrown.out)) << jobs;
  }
}

[[noreturn]] void Throw(bool out_of_memory) {
  if (out_of_memory) throw std::bad_alloc();
  throw std::runtime_error("escaped");
}

// An exception that leaves a function that may not throw ends the program through the
// terminate handler, which still gives the status and the message of its kind.
void ThrowWhereNothingMayBeThrown(bool out_of_memory) noexcept {
  Throw(out_of_memory);
}

TEST(RunDumpDeathTest, AnExceptionThatEscapesStillEndsWithItsOwnStatus) {
  EXPECT_EXIT(
      {
        std::set_terminate(EndOnUncaughtException);
        ThrowWhereNothingMayBeThrown(true);
      },
      ::testing::ExitedWithCode(kDumpOutOfMemory), "orvaldin-dump: out of memory");
  EXPECT_EXIT(
      {
        std::set_terminate(EndOnUncaughtException);
        ThrowWhereNothingMayBeThrown(false);
      },
      ::testing::ExitedWithCode(kDumpInternalError), "orvaldin-dump: internal error");
}

}  // namespace
}  // namespace orv
