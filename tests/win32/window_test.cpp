#include "tests/win32/window_test.h"

#include <memory>

#include "app/main_window.h"
#include "app/shared_state.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"

namespace wintest {

using orv::test::PeBuilder;

std::vector<uint8_t> SummaryImage() {
  PeBuilder image;
  image.SetNtU32(orv::test::kNtAddressOfEntryPoint, 0x00001234);
  image.SetImageBase(0x00400000);
  image.SetNtU32(orv::test::kNtSizeOfImage, 0x00005000);
  image.SetNtU32(orv::test::kNtBaseOfCode, 0x00003000);
  image.SetNtU32(orv::test::kNtBaseOfData, 0x00004000);
  image.SetNtU32(orv::test::kNtSectionAlignment, 0x00001000);
  image.SetNtU32(orv::test::kNtFileAlignment, 0x00000200);
  image.SetNtU16(orv::test::kNtSubsystem, 0x0002);
  image.SetTimeDateStamp(0x5F3E2A10);
  image.SetNtU32(orv::test::kNtSizeOfHeaders, 0x00000400);
  image.SetNtU16(orv::test::kNtCharacteristics, 0x0102);
  image.SetNtU32(orv::test::kNtCheckSum, 0x0000ABCD);
  image.AddSection(".text", 0x100, 0x1000, 0x200, 0x400);
  image.AddSection(".data", 0x100, 0x2000, 0x200, 0x600);
  image.AddSection(".rsrc", 0x100, 0x3000, 0x200, 0x800);
  image.Resize(0xA00);
  return image.Bytes();
}

std::vector<std::wstring> SummaryTexts() {
  return {L"00001234", L"00400000", L"00005000", L"00003000", L"00004000", L"00001000",
          L"00000200", L"010B",     L"0002",     L"0003",     L"5F3E2A10", L"00000400",
          L"0102",     L"0000ABCD", L"00E0",     L"00000010"};
}

void WindowTest::SetUp() {
  // The state of a process that has just started.
  MainWindow = nullptr;
  CurrentFile = INVALID_HANDLE_VALUE;
  CurrentPath[0] = L'\0';
  CurrentImageBase = 0;
  CurrentTimeStamp = 0;
  ResetDialogs();
  main_ = CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc, 0);
  ASSERT_NE(main_, nullptr);
  IgnoreWindow(main_);
}

void WindowTest::TearDown() {
  EXPECT_EQ(UnexpectedDialogs(), 0) << "a window opened that the test did not expect";
  EXPECT_EQ(PendingDialogActions(), 0) << "a window the test expected never opened";
  if (IsWindow(main_)) SendMessageW(main_, WM_CLOSE, 0, 0);
  // The close posts the quit message; a later modal loop must not see it.
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  ResetDialogs();
  files_.clear();
}

void WindowTest::RunChild(int button, std::function<void(HWND child)> action) {
  ExpectDialog(std::move(action));
  Command(main_, button);
}

void WindowTest::OpenThroughDialog(const std::wstring& path) {
  ExpectDialog([path](HWND dialog) { ChoosePath(dialog, path); }, AfterAction::kLeave);
  Command(main_, IDC_MAIN_OPEN);
}

std::wstring WindowTest::AddFile(const std::vector<uint8_t>& bytes) {
  files_.push_back(std::make_unique<TempFile>(bytes));
  return files_.back()->Path();
}

std::wstring WindowTest::OpenImage(const std::vector<uint8_t>& bytes) {
  const std::wstring path = AddFile(bytes);
  OpenThroughDialog(path);
  return path;
}

std::vector<std::wstring> WindowTest::FieldTexts() const {
  std::vector<std::wstring> texts;
  for (int id = IDC_FIELD_FIRST; id <= IDC_FIELD_LAST; ++id) texts.push_back(ItemText(main_, id));
  return texts;
}

}  // namespace wintest
