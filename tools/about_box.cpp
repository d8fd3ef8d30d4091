#include "tools/about_box.h"

#include "res/resource.h"

decltype(&ShellExecuteW) OpenLink = ShellExecuteW;

namespace {

// The two links of the open window and the procedures they had before.
HWND mail_link = nullptr;
WNDPROC mail_link_previous = nullptr;
HWND web_link = nullptr;
WNDPROC web_link_previous = nullptr;

// Room for 255 code units of a link's text and the zero.
constexpr int kLinkText = 256;
wchar_t link_text[kLinkText] = {};

// The pointer-sized call: a window procedure does not fit a LONG in the 64-bit build.
WNDPROC Subclass(HWND link) {
  return reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkWindowProc)));
}

void OnInitDialog(HWND window) {
  mail_link = GetDlgItem(window, IDC_ABOUT_MAIL_LINK);
  web_link = GetDlgItem(window, IDC_ABOUT_WEB_LINK);
  web_link_previous = Subclass(web_link);
  mail_link_previous = Subclass(mail_link);
}

}  // namespace

LRESULT CALLBACK LinkWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return 1;
    case WM_LBUTTONUP:
      // Read at every click, so whatever the control holds is what opens.
      GetWindowTextW(window, link_text, kLinkText);
      OpenLink(nullptr, L"open", link_text, nullptr, nullptr, SW_SHOWNORMAL);
      return 1;
    default:
      // Every other message, WM_SETCURSOR among them, puts the arrow back; the next
      // mouse move over the link shows the hand again.
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      if (window == mail_link) {
        return CallWindowProcW(mail_link_previous, window, message, wparam, lparam);
      }
      if (window == web_link) {
        return CallWindowProcW(web_link_previous, window, message, wparam, lparam);
      }
      return 0;
  }
}

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
