// A window that can be sized: its controls follow its edges as each one's anchors say,
// and it grows no smaller than its template.
#pragma once

#include <windows.h>

#include <cstddef>

// How the edges of control `id` follow the window's: each moves by its share (0 to 1) of
// the change in the window's width (left, right) or height (top, bottom). A list that
// grows with the window is {id, 0, 0, 1, 1}; a button at the right edge {id, 1, 0, 1, 0};
// two lists one above the other split the growth, {upper, 0, 0, 1, 0.5} and
// {lower, 0, 0.5, 1, 1}. A control without an anchor keeps its place. A list's filter
// bar follows its list.
struct Anchor {
  int id;
  float left, top, right, bottom;
};

// Takes the places of the anchored controls of `window` as they are now, at its opening
// size, which is also the smallest it can be sized to (its own WM_GETMINMAXINFO, after,
// may ask for more); from then on they follow it. The template gives the window its sizing
// border and maximise box. Call at the end of WM_INITDIALOG, once its lists are set up.
void AnchorControls(HWND window, const Anchor* anchors, size_t count);

template <size_t N>
void AnchorControls(HWND window, const Anchor (&anchors)[N]) {
  AnchorControls(window, anchors, N);
}
