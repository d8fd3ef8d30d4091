// The dump of a running process's module, over a process that the tests make: its tables
// in text and JSON, the comparison, the saved image, and what the run says of a module that
// is not there, memory that cannot be read and a build that reads no process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "batch/posix_system.h"
#include "dump/image_files.h"
#include "dump/run.h"
#include "image/text.h"
#include "listings/memory/saved_image.h"
#include "tests/dump/json_value.h"
#include "tests/support/running_images.h"

namespace orv {
namespace {

using Args = std::vector<std::string>;

// Process 7 holds the target; every other identifier has no process.
class ProcessFiles final : public ImageFiles {
 public:
  explicit ProcessFiles(bool file_gone = false) : images_(test::BuildTarget(false, false)) {
    test::PlaceTarget(images_, process_);
    file_gone_ = file_gone;
  }
  int WithFile(const std::string&, const FileWork&, FileError& error) override {
    error = {FileError::Kind::kSystem, u"No such file or directory"};
    return kDumpCannotOpen;
  }
  int WithProcessModule(const ProcessChoice& choice, const ModuleWork& work,
                        std::u16string& reason) override {
    if (choice.process_id != 7) {
      reason = u"no process has this identifier";
      return kDumpCannotOpen;
    }
    const auto module = test::RunningTarget(images_, process_, file_gone_);
    if (FindModule({{test::kTargetPath, 0, 0}}, FromUtf8(choice.module)) == nullptr) {
      reason = u"no module of the process is named " + FromUtf8(choice.module);
      return kDumpCannotOpen;
    }
    return work(*module);
  }
  test::FakeProcess& Process() { return process_; }
  const test::TargetImages& Images() const { return images_; }

 private:
  test::TargetImages images_;
  test::FakeProcess process_;
  bool file_gone_ = false;
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome DumpOver(const Args& args, ImageFiles& files) {
  std::string out;
  std::ostringstream err;
  PosixSystem system;
  Outcome outcome{};
  {
    CheckedOutput output([&out](const char* data, size_t size) {
      out.append(data, size);
      return 0;
    });
    outcome.status = RunDump(args, system, files, output, err);
  }
  outcome.out = out;
  outcome.err = err.str();
  return outcome;
}

// A folder of the test's own, emptied at its end.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/orvaldin-process-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProcessDump, TablesOfTheModuleInTextAndJson) {
  ProcessFiles files;
  const Outcome text = DumpOver({"--process", "7", "--sections", "--compare-file"}, files);
  EXPECT_EQ(text.status, kDumpTruncated) << text.err;  // the unreadable page
  EXPECT_EQ(text.out.rfind("file: C:\\m\\target.exe (process 7)\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\n.bss      00004000  00001000  00000000  00000000"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("导入地址表  alpha.dll!A1"), std::string::npos) << text.out;
  EXPECT_EQ(text.err,
            "C:\\m\\target.exe (process 7): 1 页无法读取，按 0 读出：00004000-00004FFF\n");

  const Outcome json = DumpOver({"--process=7:TARGET.EXE", "--json", "--compare-file"}, files);
  test::JsonValue doc;
  ASSERT_TRUE(test::ParseJson(json.out, doc)) << json.out;
  EXPECT_EQ(doc["file"].text, "C:\\m\\target.exe (process 7)");
  const test::JsonValue& rows = doc["compare_file"];
  ASSERT_EQ(rows.items.size(), 8u);
  EXPECT_EQ(rows[7][3].text, "合计");
  EXPECT_EQ(rows[7][4].text, "重定位 1，导入地址表 3，未解释 2，无法读取 1");
}

TEST(ProcessDump, SaveImageWritesTheRewrittenImageWholeOrNotAtAll) {
  ProcessFiles files;
  TempFolder folder;
  const std::string path = folder.File("saved.exe");
  const Outcome saved = DumpOver({"--process", "7", "--save-image", path}, files);
  EXPECT_EQ(saved.status, kDumpTruncated) << saved.err;
  EXPECT_EQ(saved.out, "") << "no table without a table option";
  // What the core writes of the memory the process holds.
  test::FakeProcess& process = files.Process();
  ModuleMemoryReader memory(process, files.Images().facts.base,
                            static_cast<uint32_t>(files.Images().memory.size()));
  SavedImage image(memory, files.Images().facts.base);
  std::vector<uint8_t> expected;
  image.Write([&](const uint8_t* data, size_t size) {
    expected.insert(expected.end(), data, data + size);
    return true;
  });
  EXPECT_EQ(Bytes(path), expected);

  // The process ends while the image is read: no file, and none half written beside it.
  std::remove(path.c_str());
  process.EndAfter(process.Reads() + 2);
  const Outcome ended = DumpOver({"--process", "7", "--json", "--save-image", path}, files);
  EXPECT_EQ(ended.status, kDumpCannotOpen);
  EXPECT_EQ(ended.err,
            "C:\\m\\target.exe (process 7): cannot read the module's memory (进程已结束)\n");
  EXPECT_EQ(ended.out,
            "{\"file\":\"C:\\\\m\\\\target.exe (process 7)\",\"error\":\"进程已结束\"}\n");
  EXPECT_TRUE(folder.Names().empty());

  // A folder that does not exist takes no file.
  ProcessFiles fresh;
  const Outcome unwritable =
      DumpOver({"--process", "7", "--save-image", folder.File("no/such.exe")}, fresh);
  EXPECT_EQ(unwritable.status, kDumpCannotOpen);
  EXPECT_NE(unwritable.err.find(": cannot write " + folder.File("no/such.exe") +
                                " (No such file or directory)\n"),
            std::string::npos)
      << unwritable.err;
}

TEST(ProcessDump, WhatCannotBeReadIsSaid) {
  struct Case {
    const char* name;
    Args args;
    bool file_gone;
    std::string err;
  };
  const Case cases[] = {
      {"no process",
       {"--process", "8"},
       false,
       "orvaldin-dump: process 8: no process has this identifier\n"},
      {"no module",
       {"--process", "7:other.dll"},
       false,
       "orvaldin-dump: process 7:other.dll: no module of the process is named other.dll\n"},
      {"its file is gone",
       {"--process", "7", "--compare-file"},
       true,
       "C:\\m\\target.exe (process 7): cannot read the module's file C:\\m\\target.exe "
       "(No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessFiles files(c.file_gone);
    const Outcome outcome = DumpOver(c.args, files);
    EXPECT_EQ(outcome.status, kDumpCannotOpen);
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
  }
}

// This build reads no process, and says so.
TEST(ProcessDump, TheNativeBuildReadsNoProcess) {
  PlatformImageFiles files;
  const Outcome outcome = DumpOver({"--process", "1", "--json"}, files);
  EXPECT_EQ(outcome.status, kDumpCannotOpen);
  EXPECT_EQ(outcome.err,
            "orvaldin-dump: process 1: this build cannot read processes; the Windows builds of "
            "orvaldin-dump can\n");
  EXPECT_EQ(outcome.out.rfind("{\"file\":\"process 1\",\"error\":", 0), 0u) << outcome.out;
}

}  // namespace
}  // namespace orv
