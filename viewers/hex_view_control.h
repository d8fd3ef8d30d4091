// The byte area of the hex view window, a window class of its own: the lines of a file,
// read as they show, each an offset, sixteen bytes in hexadecimal and the same bytes as
// text, with the caret, the selection and one highlighted range. Keys, clicks, the wheel
// and the scroll bar move the view it draws; it tells its parent through WM_COMMAND.
#pragma once

#include <windows.h>

#include "image/file_reader.h"
#include "listings/file_map/hex_view_model.h"

inline constexpr wchar_t kHexViewClass[] = L"OrvaldinHexView";

// The notification codes of its WM_COMMAND, with its control number.
inline constexpr WORD kHexViewMoved = 1;       // the caret or the selection moved
inline constexpr WORD kHexViewGoTo = 2;        // Ctrl+G
inline constexpr WORD kHexViewCopy = 3;        // Ctrl+C
inline constexpr WORD kHexViewReadFailed = 4;  // a read of the lines failed, once

// What the control shows, kept by the window that holds it.
struct HexViewContent {
  orv::HexViewModel view;
  orv::FileReader* file = nullptr;
  orv::ByteRun highlight;
};

// Once, before a template that holds the control is created.
void RegisterHexViewClass();

// Gives `control` what it shows (null: nothing) and draws it.
void SetHexViewContent(HWND control, HexViewContent* content);
// Draws it anew, with its scroll bar, after the view or the highlight changed.
void RefreshHexView(HWND control);
// The width of the control, in pixels, at which its lines show whole.
int HexViewWidth(HWND control);
