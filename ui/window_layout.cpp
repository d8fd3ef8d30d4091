#include "ui/window_layout.h"

#include <commctrl.h>

#include <cmath>
#include <vector>

namespace {

struct Placed {
  HWND control;
  RECT opening;  // in the window's client area, at the opening size
  Anchor anchor;
};

struct Layout {
  SIZE client;    // at the opening size
  SIZE smallest;  // the whole window's, at the opening size
  std::vector<Placed> controls;
};

int Moved(LONG edge, float share, int change) {
  return static_cast<int>(edge + std::lround(share * static_cast<float>(change)));
}

void Follow(HWND window, const Layout& layout) {
  RECT client{};
  GetClientRect(window, &client);
  // A window minimised has no client area to lay out.
  if (client.right == 0 && client.bottom == 0) return;
  const int dx = client.right - layout.client.cx;
  const int dy = client.bottom - layout.client.cy;
  HDWP moves = BeginDeferWindowPos(static_cast<int>(layout.controls.size()));
  for (const Placed& placed : layout.controls) {
    const Anchor& a = placed.anchor;
    const int left = Moved(placed.opening.left, a.left, dx);
    const int top = Moved(placed.opening.top, a.top, dy);
    const int right = Moved(placed.opening.right, a.right, dx);
    const int bottom = Moved(placed.opening.bottom, a.bottom, dy);
    if (moves != nullptr) {
      moves = DeferWindowPos(moves, placed.control, nullptr, left, top, right - left, bottom - top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (moves != nullptr) EndDeferWindowPos(moves);
  // Group boxes and labels that moved leave their old places to be painted.
  InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK LayoutProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                            DWORD_PTR data) {
  auto* layout = reinterpret_cast<Layout*>(data);
  switch (message) {
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) Follow(window, *layout);
      break;
    case WM_GETMINMAXINFO: {
      // The window's own procedure sees it after, and may ask for more.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lparam);
      limits.ptMinTrackSize = {layout->smallest.cx, layout->smallest.cy};
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, LayoutProc, id);
      delete layout;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

void AnchorControls(HWND window, const Anchor* anchors, size_t count) {
  auto* layout = new Layout;
  RECT client{}, frame{};
  GetClientRect(window, &client);
  GetWindowRect(window, &frame);
  layout->client = {client.right, client.bottom};
  layout->smallest = {frame.right - frame.left, frame.bottom - frame.top};
  for (size_t i = 0; i < count; ++i) {
    HWND control = GetDlgItem(window, anchors[i].id);
    if (control == nullptr) continue;
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    layout->controls.push_back({control, place, anchors[i]});
  }
  SetWindowSubclass(window, LayoutProc, 0, reinterpret_cast<DWORD_PTR>(layout));
}
