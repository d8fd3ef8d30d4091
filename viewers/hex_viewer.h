// The hex view window 十六进制 (template 116): the bytes of the whole open file, read as
// they scroll into view; 转到 (Ctrl+G) an offset, an RVA or a VA; a status line that names
// the structure of the file map holding the caret's byte, whose range is highlighted;
// Ctrl+C of the selection as hexadecimal text, and 另存为... of its bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_context.h"
#include "listings/file_map/byte_targets.h"
#include "ui/list_view.h"

INT_PTR CALLBACK HexViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the window modally over `owner`, opened at `offset` with `length` bytes selected
// and named `name` in its status: for a row of another window that names a structure.
void OpenHexViewer(HWND owner, uint64_t offset, uint64_t length, std::u16string_view name);

// Where a row's structure lies in the open image, if it lies in it at all.
using FindBytes = std::function<std::optional<orv::ByteTarget>(orv::ImageContext& image)>;
// Opens the window over `owner` at what `find` gives; false, and nothing opens, when no
// image is open or it gives nothing.
bool OpenHexViewerAt(HWND owner, const FindBytes& find);
// Adds to a row's context menu the entry `text` that opens the window over `owner` at what
// `find` gives, looked for now: a row whose structure is not in the file gets no entry.
void AddHexViewCommand(std::vector<VirtualList::RowCommand>& commands, HWND owner,
                       std::wstring text, const FindBytes& find);
// The text of such an entry when a row has one structure.
inline constexpr wchar_t kHexViewCommandText[] = L"在十六进制中查看(&H)";
