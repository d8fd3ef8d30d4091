// The dump's run over its command line when something fails that is not the file's
// content: a write, an allocation, a read part way, an exception that escapes.
#include "dump/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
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

// Runs the dump over `args`. long.dll and small.dll are the images above; long.dll's
// read number `failing_read` fails as `failure` says.
Outcome RunOver(const Args& args, Sink& sink, Failure failure = Failure::kNone,
                uint64_t failing_read = 0) {
  Outcome outcome;
  std::ostringstream err;
  // Kept past the run, so that its reads are counted however the run ended.
  std::unique_ptr<test::FailingReader> long_reader;
  {
    CheckedOutput output([&sink](const char* data, size_t size) { return sink.Write(data, size); });
    outcome.status = RunDump(
        args,
        [&](size_t index, const FileWork& work, FileError&) {
          outcome.opened.push_back(args[index]);
          if (args[index] != "long.dll") {
            test::FailingReader small(SmallImage(), 0, Failure::kNone);
            return work(small);
          }
          long_reader = std::make_unique<test::FailingReader>(LongImage(), failing_read, failure);
          return work(*long_reader);
        },
        output, err);
  }
  if (long_reader) outcome.long_reads = long_reader->Reads();
  outcome.out = sink.bytes;
  outcome.err = err.str();
  return outcome;
}

Outcome RunOver(const Args& args, Failure failure = Failure::kNone, uint64_t failing_read = 0) {
  Sink sink;
  return RunOver(args, sink, failure, failing_read);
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
// says why the file could not be read, and the run goes on with the next file.
TEST(RunDump, AReadThatFailsPartWayCountsAsAFileThatCannotBeRead) {
  const Args args = {"--json", "long.dll", "small.dll"};
  const Outcome complete = RunOver(args);
  const Outcome failed = RunOver(args, Failure::kReadError, complete.long_reads / 2);
  EXPECT_EQ(failed.status, kDumpCannotOpen);
  EXPECT_EQ(failed.err, "long.dll: 无法打开选定的文件！(Input/output error)\n");
  EXPECT_EQ(failed.opened, (Args{"long.dll", "small.dll"}));
  const size_t end_of_first = failed.out.find('\n');
  ASSERT_NE(end_of_first, std::string::npos);
  test::JsonValue first, second;
  ASSERT_TRUE(test::ParseJson(failed.out.substr(0, end_of_first), first));
  ASSERT_TRUE(test::ParseJson(failed.out.substr(end_of_first + 1), second));
  EXPECT_EQ(first["file"].text, "long.dll");
  const size_t rows = first["exports"]["rows"].items.size();
  EXPECT_GT(rows, 0u) << "the rows read before the failure stay";
  EXPECT_LT(rows, 20000u);
  EXPECT_EQ(second["file"].text, "small.dll");
  EXPECT_EQ(failed.out.substr(end_of_first + 1), complete.out.substr(complete.out.find('\n') + 1));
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
