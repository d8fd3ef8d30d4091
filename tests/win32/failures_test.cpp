// What the system can fail in the windows' fills: an open of what is no file on disk, a
// read that fails part way, and an allocation that fails. The rows read before stay,
// one message says what happened, and the window goes on working.
#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/win32_handle.h"
#include "image/win32_file_reader.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace wintest {
namespace {

using orv::test::ImportLibrary;
using orv::test::ImportThunk;
using orv::test::PeBuilder;

// ReadFile through the program's seam, failing at one call of those made while the
// object lives: with an I/O error, or with an allocation failure thrown from inside
// the read.
class FailingReads {
 public:
  enum class Failure { kIoError, kOutOfMemory };
  FailingReads(int failing_call, Failure failure) {
    calls_ = 0;
    failing_call_ = failing_call;
    failure_ = failure;
    ReadFromFile = Read;
  }
  ~FailingReads() { ReadFromFile = ReadFile; }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

 private:
  static BOOL WINAPI Read(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got,
                          LPOVERLAPPED overlapped) {
    if (calls_++ == failing_call_) {
      if (failure_ == Failure::kOutOfMemory) throw std::bad_alloc();
      SetLastError(ERROR_IO_DEVICE);
      return FALSE;
    }
    return ReadFile(file, buffer, size, got, overlapped);
  }

  static inline int calls_ = 0;
  static inline int failing_call_ = 0;
  static inline Failure failure_ = Failure::kIoError;
};

// The open-failure message with the reason of a failed read.
std::wstring ReadFailureText() {
  return L"无法打开选定的文件！(" + ToWide(SystemErrorText(ERROR_IO_DEVICE)) + L")";
}

void ExpectBox(const MessageBoxRecord& box, const std::wstring& text, HWND owner) {
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, L"提示信息");
  EXPECT_EQ(box.icon, BoxIcon::kError);
  EXPECT_EQ(box.owner, owner);
}

// 2,000 exports whose long names fill many of the reader's blocks, so that a listing
// reads the file again and again as it goes.
std::vector<uint8_t> ManyExports() {
  PeBuilder image(0x400);
  image.AddSection(".edata", 0x100000, 0x1000, 0x100000, 0x400);
  image.LayoutExports(0, 0, orv::test::ManyNamedExports("many.dll", 2000, 240));
  return image.Bytes();
}

using FailureTest = WindowTest;

TEST_F(FailureTest, WhatIsNoFileOnDiskIsRefusedWithItsReason) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  struct Case {
    std::wstring path;
    orv::FileError::Kind kind;
  };
  // A pipe of one instance: an open of it, by the reader, would take that instance.
  const wchar_t* const pipe_name = L"\\\\.\\pipe\\orvaldin-failures-test";
  UniqueHandle pipe(
      CreateNamedPipeW(pipe_name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(pipe.Valid());
  const std::vector<Case> cases = {
      {folder, orv::FileError::Kind::kNotRegularFile},
      {L"NUL", orv::FileError::Kind::kNotRegularFile},
      {L"con", orv::FileError::Kind::kNotRegularFile},
      {pipe_name, orv::FileError::Kind::kNotRegularFile},
      {std::wstring(folder) + L"orvaldin-missing.dll", orv::FileError::Kind::kSystem},
  };
  for (const Case& c : cases) {
    orv::FileError error;
    EXPECT_EQ(OpenFileForReading(c.path.c_str(), &error), INVALID_HANDLE_VALUE) << Narrow(c.path);
    EXPECT_EQ(error.kind, c.kind) << Narrow(c.path);
    if (c.kind == orv::FileError::Kind::kSystem) {
      EXPECT_EQ(error.system_reason, SystemErrorText(ERROR_FILE_NOT_FOUND));
      EXPECT_FALSE(error.system_reason.empty());
    }
  }
  UniqueHandle client(
      CreateFileW(pipe_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(client.Valid()) << "the pipe's instance was taken: " << GetLastError();
  const std::wstring image = AddFile(SummaryImage());
  orv::FileError error;
  UniqueHandle file(OpenFileForReading(image.c_str(), &error));
  EXPECT_TRUE(file.Valid());
  EXPECT_FALSE(error.Failed());
}

TEST_F(FailureTest, AReadThatFailsIsKeptAndNothingMoreIsRead) {
  const std::wstring path = AddFile(SummaryImage());
  UniqueHandle file(OpenFileForReading(path.c_str()));
  ASSERT_TRUE(file.Valid());
  Win32FileReader reader(file.Get());
  uint8_t bytes[16] = {};
  {
    FailingReads failing(0, FailingReads::Failure::kIoError);
    EXPECT_EQ(reader.ReadAt(0, bytes, sizeof bytes), 0u);
  }
  EXPECT_EQ(reader.ReadError().kind, orv::FileError::Kind::kSystem);
  EXPECT_EQ(reader.ReadError().system_reason, SystemErrorText(ERROR_IO_DEVICE));
  EXPECT_EQ(reader.ReadAt(0, bytes, sizeof bytes), 0u) << "the failure sticks";
  Win32FileReader fresh(file.Get());
  EXPECT_EQ(fresh.ReadAt(0, bytes, sizeof bytes), sizeof bytes);
  EXPECT_EQ(bytes[0], 'M');
}

struct FillFailure {
  const char* name;
  FailingReads::Failure failure;
};

class ExportFillTest : public WindowTest, public ::testing::WithParamInterface<FillFailure> {};

// Part way through the rows: those listed stay, one message says why the rest are
// missing, and the viewer can be used and closed as always.
TEST_P(ExportFillTest, KeepsTheRowsListedAndSaysWhyOnce) {
  OpenImage(ManyExports());
  ClearMessageBoxes();
  int rows = 0;
  {
    FailingReads failing(3, GetParam().failure);
    RunChild(IDC_MAIN_EXPORTS, [&](HWND viewer) {
      HWND list = GetDlgItem(viewer, IDC_EXPORT_LIST);
      rows = ListRowCount(list);
      EXPECT_EQ(ItemText(viewer, IDC_EXPORT_NAME_STRING), L"many.dll");
      EXPECT_EQ(ListCell(list, 0, 3).substr(0, 9), L"Function0");
      ASSERT_EQ(MessageBoxes().size(), 1u);
      if (GetParam().failure == FailingReads::Failure::kIoError) {
        ExpectBox(MessageBoxes()[0], ReadFailureText(), main_);
      } else {
        ExpectBox(MessageBoxes()[0], L"内存不足！", viewer);
      }
    });
  }
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 2000);
  ClearMessageBoxes();
  RunChild(IDC_MAIN_EXPORTS,
           [](HWND viewer) { EXPECT_EQ(ListRowCount(GetDlgItem(viewer, IDC_EXPORT_LIST)), 2000); });
  EXPECT_TRUE(MessageBoxes().empty());
}

std::string CaseName(const ::testing::TestParamInfo<FillFailure>& c) {
  return c.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExportFillTest,
    ::testing::Values(FillFailure{"ReadError", FailingReads::Failure::kIoError},
                      FillFailure{"OutOfMemory", FailingReads::Failure::kOutOfMemory}),
    CaseName);

// A click whose listing ended in an exception leaves no listing under way: the next
// click lists as always.
TEST_F(FailureTest, AClickAfterAFailedOneListsAsAlways) {
  PeBuilder image;
  image.AddSection(".idata", 0x400, 0x1000, 0x400, 0x400);
  image.LayoutImports(0, 0, {ImportLibrary{"a.dll", {ImportThunk::ByName(1, "One")}}});
  image.Resize(0x800);
  OpenImage(image.Bytes());
  ClearMessageBoxes();

  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    {
      FailingReads failing(0, FailingReads::Failure::kOutOfMemory);
      ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    }
    ASSERT_EQ(MessageBoxes().size(), 1u);
    ExpectBox(MessageBoxes()[0], L"内存不足！", viewer);
    EXPECT_EQ(ListRowCount(lower), 0);

    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    ASSERT_EQ(ListRowCount(lower), 1);
    EXPECT_EQ(ListCell(lower, 0, 4), L"One");
  });
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

// Headers that cannot be read are no summary: the open-failure message with the
// reason, and the fields emptied, as for a file that fails its checks.
TEST_F(FailureTest, HeadersThatCannotBeReadGiveTheOpenFailureWithItsReason) {
  OpenImage(SummaryImage());
  ClearMessageBoxes();
  const std::wstring path = AddFile(SummaryImage());
  {
    FailingReads failing(0, FailingReads::Failure::kIoError);
    OpenThroughDialog(path);
  }
  ASSERT_EQ(MessageBoxes().size(), 1u);
  ExpectBox(MessageBoxes()[0], ReadFailureText(), main_);
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  // No value of the previous image stays under this file's name.
  EXPECT_EQ(FieldTexts(), std::vector<std::wstring>(16));
}

// The conversion's fields are set from what was read; the failed read is said once
// after them, behind the notices of the translations that found no section.
TEST_F(FailureTest, AConversionWhoseReadFailedSaysSoAfterItsFields) {
  PeBuilder image(0x800);
  image.AddSection(".text", 0x400, 0x1000, 0x400, 0x400);
  OpenImage(image.Bytes());
  ClearMessageBoxes();
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
    SetDlgItemTextW(calculator, IDC_CALC_RVA, L"1050");
    {
      FailingReads failing(0, FailingReads::Failure::kIoError);
      Command(calculator, IDC_CALC_CONVERT);
    }
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), L"00001050");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), L"无法定位地址");
    ASSERT_FALSE(MessageBoxes().empty());
    ExpectBox(MessageBoxes().back(), ReadFailureText(), main_);
    for (size_t i = 0; i + 1 < MessageBoxes().size(); ++i)
      EXPECT_EQ(MessageBoxes()[i].text, L"地址超出范围了:-)");

    ClearMessageBoxes();
    Command(calculator, IDC_CALC_CONVERT);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), L".text");
    EXPECT_TRUE(MessageBoxes().empty());
  });
}

}  // namespace
}  // namespace wintest
