#include "tests/win32/window_test.h"

#include <commctrl.h>

#include <cmath>
#include <memory>

#include "app/main_window.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "ui/shared_state.h"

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
  // The last section's raw data starts at 0x800 and is 0x200 long, so the file must reach 0xA00 to
  // hold it.
  image.Resize(0xA00);
  return image.Bytes();
}

std::vector<std::wstring> SummaryTexts() {
  // The 0003 is the section count, from the three AddSection calls; 010B, 00E0 and 00000010 are
  // set by no call in SummaryImage and come from the builder.
  return {L"00001234", L"00400000", L"00005000", L"00003000", L"00004000", L"00001000",
          L"00000200", L"010B",     L"0002",     L"0003",     L"5F3E2A10", L"00000400",
          L"0102",     L"0000ABCD", L"00E0",     L"00000010"};
}

void WindowTest::SetUp() {
  // The state of a process that has just started.
  MainWindow = nullptr;
  CurrentFile.Reset();
  CurrentPath[0] = L'\0';
  CurrentImageBase = 0;
  CurrentTimeStamp = 0;
  ResetDialogs();
  // Creation delivers WM_INITDIALOG before it returns, so the globals must be reset by now.
  main_ = CreateDialogParamW(Instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc, 0);
  ASSERT_NE(main_, nullptr);
  IgnoreWindow(main_);
}

void WindowTest::TearDown() {
  // Both counts are read before the ResetDialogs call below.
  EXPECT_EQ(UnexpectedDialogs(), 0) << "a window opened that the test did not expect";
  EXPECT_EQ(PendingDialogActions(), 0) << "a window the test expected never opened";
  // main_ is null if SetUp failed, since TearDown still runs then, and a test may have closed the
  // window itself.
  if (IsWindow(main_)) SendMessageW(main_, WM_CLOSE, 0, 0);
  // The close posts the quit message; a later modal loop must not see it.
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  ResetDialogs();
  // Files go before folders, because RemoveDirectoryW removes only an empty folder.
  files_.clear();
  if (folders_.empty()) return;
  // The dialog made the chosen file's folder the current one, which keeps it in use.
  SetCurrentDirectoryW(TempFolder().c_str());
  // Another test's open-file dialog may be looking into the temporary folder just then,
  // which keeps a folder in use for a moment.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    // Twenty tries with 50 ms between them wait about one second per folder; a folder already gone
    // ends the tries at once. Going from the newest to the oldest removes a nested folder before
    // its parent.
    for (int attempt = 0; attempt < 20 && !RemoveDirectoryW(folder->c_str()); ++attempt) {
      if (GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_FILE_NOT_FOUND) break;
      Sleep(50);
    }
  }
  folders_.clear();
}

void WindowTest::RunChild(int button, std::function<void(HWND child)> action) {
  ExpectDialog(std::move(action));
  Command(main_, button);
}

void WindowTest::OpenThroughDialog(const std::wstring& path) {
  // The path is captured by value, so the queued action doesn't depend on the caller's string.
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

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

void WindowTest::ExpectSummaryOf(const std::wstring& path) {
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(WindowText(main_), L"Orvaldin - " + path);
  EXPECT_EQ(CurrentPath, path);
  EXPECT_EQ(FieldTexts(), SummaryTexts());
  EXPECT_TRUE(FileIsOpen());
}

void WindowTest::ExpectOpenFailureOf(const std::wstring& path, const std::wstring& reason) {
  // Fatal, because the next line indexes the first record; it leaves only this helper, not the
  // calling test.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = MessageBoxes()[0];
  EXPECT_EQ(box.text, L"无法打开选定的文件！(" + reason + L")");
  EXPECT_EQ(box.caption, L"提示信息");
  EXPECT_EQ(box.icon, BoxIcon::kError);
  EXPECT_EQ(box.owner, main_);
  EXPECT_EQ(WindowText(main_), L"Orvaldin");
  EXPECT_EQ(FieldTexts(), std::vector<std::wstring>(16));
  EXPECT_FALSE(FileIsOpen());
  EXPECT_EQ(CurrentPath, path);
  // Without an earlier successful open these would still be the zeros from SetUp.
  EXPECT_EQ(CurrentImageBase, 0x00400000u);
  EXPECT_EQ(CurrentTimeStamp, 0x5F3E2A10u);
}

std::wstring WindowTest::MakeFolder(const std::wstring& path) {
  // One left by a run that was stopped is taken as it is.
  EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
      << Narrow(path);
  // Recorded without the separator and even when the folder already existed, so TearDown removes
  // it either way.
  folders_.push_back(path);
  return path + L"\\";
}

std::wstring WindowTest::OwnFolder() {
  return MakeFolder(TempFolder() + L"orvpaths" + std::to_wstring(GetCurrentProcessId()));
}

std::wstring WindowTest::PlaceFile(const std::wstring& path) {
  files_.push_back(std::make_unique<TempFile>(path, SummaryImage()));
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(path);
  return path;
}

namespace {

// Calls `cut(row, column, text, needed, width)` for each cell of `list` that its column
// cuts, and gives its first failure.
template <typename Cut>
::testing::AssertionResult CheckCutCells(HWND list, Cut cut) {
  const std::vector<Column> columns = ListColumns(list);
  for (int row = 0; row < ListRowCount(list); ++row) {
    for (size_t column = 0; column < columns.size(); ++column) {
      const std::wstring text = ListCell(list, row, static_cast<int>(column));
      // The list pads a cell's text on both sides; a narrower column cuts it off with "...".
      const auto needed =
          SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())) + 12;
      if (text.empty() || needed <= columns[column].width) continue;
      ::testing::AssertionResult result =
          cut(row, static_cast<int>(column), text, needed, columns[column].width);
      if (!result) return result;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult CellsFitTheirColumns(HWND list) {
  return CheckCutCells(list, [](int, int, const std::wstring& text, LRESULT needed, int width) {
    return ::testing::AssertionFailure() << Narrow(text) << " needs " << needed << " of " << width;
  });
}

::testing::AssertionResult CellsReadableWhole(HWND list) {
  return CheckCutCells(
      list, [list](int row, int column, const std::wstring& text, LRESULT, int width) {
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        const std::wstring tip = TipAt(list, row, column);
        if (tip == text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Narrow(text) << " is cut at " << width
                                             << " and its tooltip shows " << Narrow(tip);
      });
}

std::wstring TitleOf(const std::wstring& table, const std::wstring& path) {
  return table + L" — " + path.substr(path.find_last_of(L"\\/") + 1);
}

std::wstring SelectionOf(const orv::ByteTarget& target) {
  wchar_t numbers[96];
  swprintf(numbers, 96, L"  起始 %08llX  大小 %08llX (%llu 字节)",
           static_cast<unsigned long long>(target.offset),
           static_cast<unsigned long long>(target.length),
           static_cast<unsigned long long>(target.length));
  return std::wstring(target.name.begin(), target.name.end()) + numbers;
}

void ExpectHexViewAt(const std::optional<orv::ByteTarget>& target) {
  ASSERT_TRUE(target.has_value());
  ExpectDialog([bytes = *target](HWND viewer) {
    EXPECT_EQ(ItemText(viewer, IDC_HEX_SELECTION), SelectionOf(bytes));
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_POS;
    GetScrollInfo(GetDlgItem(viewer, IDC_HEX_VIEW), SB_VERT, &bar);
    EXPECT_EQ(static_cast<uint64_t>(bar.nPos), bytes.offset / 16) << "its first line at the top";
    PressInDialog(viewer, GetDlgItem(viewer, IDC_HEX_VIEW), VK_ESCAPE);
    EXPECT_FALSE(IsOpen(viewer));
  });
}

RECT PlaceOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  return rect;
}

void ExpectSizedBy(HWND window, const std::vector<Growth>& grown, int kept) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX)) << Narrow(WindowText(window));
  RECT frame = PlaceOf(window);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
  std::vector<RECT> before;
  for (const Growth& g : grown) before.push_back(PlaceOf(GetDlgItem(window, g.id)));
  const RECT kept_before = kept != 0 ? PlaceOf(GetDlgItem(window, kept)) : RECT{};
  constexpr int dx = 150, dy = 120;
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
               SWP_NOMOVE | SWP_NOZORDER);
  for (size_t i = 0; i < grown.size(); ++i) {
    const RECT after = PlaceOf(GetDlgItem(window, grown[i].id));
    const auto grew = [](LONG now, LONG then, float share, int change) {
      return std::abs((now - then) - share * static_cast<float>(change)) <= 2;
    };
    EXPECT_TRUE(
        grew(after.right - after.left, before[i].right - before[i].left, grown[i].across, dx))
        << Narrow(WindowText(window)) << " " << grown[i].id;
    EXPECT_TRUE(grew(after.bottom - after.top, before[i].bottom - before[i].top, grown[i].down, dy))
        << Narrow(WindowText(window)) << " " << grown[i].id;
  }
  if (kept != 0) {
    const RECT kept_after = PlaceOf(GetDlgItem(window, kept));
    EXPECT_EQ(kept_after.left - frame.left, kept_before.left - frame.left);
    EXPECT_EQ(kept_after.bottom - kept_after.top, kept_before.bottom - kept_before.top);
  }
}

void ConvertInCalculator(HWND calculator, orv::AddressKind kind, const std::wstring& typed) {
  // The radio buttons, and the fields they enable, come in this order.
  const int index = kind == orv::AddressKind::kVa ? 0 : kind == orv::AddressKind::kRva ? 1 : 2;
  // A real click makes the calculator enable the matching field, and Convert reads the enabled
  // one. For kOffset the index is 2, which selects the offset button and the offset field; without
  // the click, the RVA field enabled at opening would be read instead.
  SendMessageW(GetDlgItem(calculator, IDC_CALC_VA_RADIO + index), BM_CLICK, 0, 0);
  SetDlgItemTextW(calculator, IDC_CALC_VA + index, typed.c_str());
  Command(calculator, IDC_CALC_CONVERT);
}

}  // namespace wintest
