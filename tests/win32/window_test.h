// The fixture of the window tests: a fresh main window from its real template, as the
// program starts, and its close at the end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/address_conversion.h"
#include "listings/file_map/byte_targets.h"
#include "tests/win32/harness.h"

namespace wintest {

// A PE32 image whose sixteen summary values all differ, with three sections.
std::vector<uint8_t> SummaryImage();
// Those values as the main window shows them, in field number order (1001 to 1016).
std::vector<std::wstring> SummaryTexts();

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Presses `button` of the main window; `action` sees the child window it runs.
  void RunChild(int button, std::function<void(HWND child)> action);
  // "eXe" with the open-file dialog answered with `path`.
  void OpenThroughDialog(const std::wstring& path);
  // A temporary file that lives until the main window has closed at the end of the test.
  std::wstring AddFile(const std::vector<uint8_t>& bytes);
  // Opens an image written to such a file; returns its path.
  std::wstring OpenImage(const std::vector<uint8_t>& bytes);
  // The texts of the sixteen value fields, in field number order.
  std::vector<std::wstring> FieldTexts() const;
  // The title, fields and state of SummaryImage opened from `path`, with no message.
  void ExpectSummaryOf(const std::wstring& path);
  // The one open-failure message for `path`, after SummaryImage was shown: no file, the
  // base title and empty fields, and the summary's image base and time stamp kept.
  void ExpectOpenFailureOf(const std::wstring& path, const std::wstring& reason);

  // A folder removed at the end of the test, after the files; returns its path with the
  // separator.
  std::wstring MakeFolder(const std::wstring& path);
  // A folder of this process's own in the temporary folder, so that runs never meet.
  std::wstring OwnFolder();
  // SummaryImage at `path`, removed at the end of the test.
  std::wstring PlaceFile(const std::wstring& path);

  HWND main_ = nullptr;
  std::vector<std::unique_ptr<TempFile>> files_;
  std::vector<std::wstring> folders_;
};

// The temporary folder, with its separator.
std::wstring TempFolder();

// A table window's title with the file at `path` open: "区段表 — name.exe".
std::wstring TitleOf(const std::wstring& table, const std::wstring& path);

// What the hex view's line under its status says of the structure it opened at.
std::wstring SelectionOf(const orv::ByteTarget& target);
// Expects the next window to be the hex view, opened at `target` with its first line at
// the top, and closes it with Escape.
void ExpectHexViewAt(const std::optional<orv::ByteTarget>& target);

// Whether every cell of `list` shows whole: its text and the list's padding fit the width
// of its column.
::testing::AssertionResult CellsFitTheirColumns(HWND list);
// Whether every cell of `list` is readable whole: it fits its column, or, scrolled into
// view, its tooltip shows it.
::testing::AssertionResult CellsReadableWhole(HWND list);

// A control's place on the screen.
RECT PlaceOf(HWND control);
// Sizes `window` a little larger and checks that each control of `grown` grew by its
// shares of the change, and that `kept` (a number, or 0) kept its place; and that the
// window has a sizing border and a maximise box, and its template's size as the smallest.
struct Growth {
  int id;
  float across, down;  // the shares of the change in width and height
};
void ExpectSizedBy(HWND window, const std::vector<Growth>& grown, int kept = 0);

// In the address calculator: checks the radio button of `kind`, types `typed` into the
// field it enables and presses the convert button.
void ConvertInCalculator(HWND calculator, orv::AddressKind kind, const std::wstring& typed);

}  // namespace wintest
