// The about box: the hand cursor over its two links and the arrow elsewhere, and the
// shell's "open" of a link's own text when the button is released over it (caught
// here, so that no browser or mail program starts).
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "tools/about_box.h"

namespace wintest {
namespace {

struct OpenCall {
  HWND owner;
  std::wstring verb;
  std::wstring file;
  bool parameters;
  bool directory;
  int show;
};
std::vector<OpenCall> opened;

HINSTANCE WINAPI RecordOpen(HWND owner, const wchar_t* verb, const wchar_t* file,
                            const wchar_t* parameters, const wchar_t* directory, int show) {
  opened.push_back(OpenCall{owner, verb ? verb : L"(null)", file ? file : L"(null)",
                            parameters != nullptr, directory != nullptr, show});
  return reinterpret_cast<HINSTANCE>(42);  // above 32: success
}

HCURSOR Hand() {
  return LoadCursorW(nullptr, IDC_HAND);
}
HCURSOR Arrow() {
  return LoadCursorW(nullptr, IDC_ARROW);
}

// Moves the real mouse pointer to `point` on the screen and lets the windows see it,
// until the cursor is `expected` or a second has passed.
HCURSOR MoveMouseTo(POINT point, HCURSOR expected) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>(point.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
  input.mi.dy = static_cast<LONG>(point.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 1000) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (GetCursor() == expected) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return GetCursor();
}

POINT CentreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class AboutBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    opened.clear();
    OpenLink = RecordOpen;
  }
  void TearDown() override {
    OpenLink = ShellExecuteW;
    WindowTest::TearDown();
  }
};

TEST_F(AboutBoxTest, HandOverEitherLinkAndArrowElsewhere) {
  RunChild(IDC_MAIN_ABOUT, [](HWND about) {
    ShowWindow(about, SW_SHOW);
    UpdateWindow(about);
    SetForegroundWindow(about);
    RECT frame{};
    GetWindowRect(about, &frame);
    // A point of the window that is neither a link nor a control: below the close box.
    const POINT plain{frame.right - 12, frame.bottom - 6};
    for (int id : {IDC_ABOUT_WEB_LINK, IDC_ABOUT_MAIL_LINK}) {
      EXPECT_EQ(MoveMouseTo(plain, Arrow()), Arrow()) << id;
      EXPECT_EQ(MoveMouseTo(CentreOf(GetDlgItem(about, id)), Hand()), Hand()) << id;
    }
    EXPECT_EQ(MoveMouseTo(plain, Arrow()), Arrow());
  });
  EXPECT_TRUE(opened.empty()) << "moving over a link opens nothing";
}

TEST_F(AboutBoxTest, EveryOtherMessageToALinkPutsTheArrowBack) {
  RunChild(IDC_MAIN_ABOUT, [](HWND about) {
    HWND link = GetDlgItem(about, IDC_ABOUT_WEB_LINK);
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(GetCursor(), Hand());
    SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), Arrow());
    // Handed on to the static control, which answers as one that takes mouse messages.
    EXPECT_EQ(SendMessageW(link, WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(GetCursor(), Arrow());
  });
}

struct Link {
  int id;
  const wchar_t* scheme;
};

void PrintTo(const Link& c, std::ostream* out) {
  *out << Narrow(c.scheme);
}

class AboutBoxLinkTest : public AboutBoxTest, public ::testing::WithParamInterface<Link> {};

TEST_P(AboutBoxLinkTest, ReleaseOpensTheLinksOwnText) {
  const Link& c = GetParam();
  RunChild(IDC_MAIN_ABOUT, [&](HWND about) {
    HWND link = GetDlgItem(about, c.id);
    const std::wstring text = WindowText(link);
    EXPECT_EQ(text.rfind(c.scheme, 0), 0u) << Narrow(text);

    EXPECT_EQ(SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2)), 1);
    EXPECT_EQ(GetCursor(), Hand());
    EXPECT_TRUE(opened.empty()) << "pressing the button opens nothing";
    EXPECT_EQ(SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2)), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].owner, nullptr);
    EXPECT_EQ(opened[0].verb, L"open");
    EXPECT_EQ(opened[0].file, text);
    EXPECT_FALSE(opened[0].parameters);
    EXPECT_FALSE(opened[0].directory);
    EXPECT_EQ(opened[0].show, SW_SHOWNORMAL);

    // The text is read at every click.
    SetWindowTextW(link, L"https://changed.example.org/");
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].file, L"https://changed.example.org/");
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, AboutBoxLinkTest,
                         ::testing::Values(Link{IDC_ABOUT_WEB_LINK, L"https://"},
                                           Link{IDC_ABOUT_MAIL_LINK, L"mailto:"}));

}  // namespace
}  // namespace wintest
