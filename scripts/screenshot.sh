#!/usr/bin/env bash
# Takes pictures of the real Orvaldin.exe under Wine in a private Xvfb: it builds the
# program, a small DLL of its own to inspect and a driver that presses the windows'
# controls by their numbers, opens the DLL through the real open-file dialog, and saves
# each window as docs/<name>.png, cropped to the window.
# Then the 64-bit build's task manager, among the 64-bit processes of a 64-bit prefix,
# as docs/task-manager-64.png. ORVALDIN_BUILD_DIR and ORVALDIN_BUILD64_DIR choose the
# build folders (build/mingw and build/mingw64 by default); WINEPREFIX and WINEPREFIX64
# the Wine prefixes (build/wineprefix and build/wineprefix64 by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build="${ORVALDIN_BUILD_DIR:-$root/build/mingw}"
build64="${ORVALDIN_BUILD64_DIR:-$root/build/mingw64}"
prefix64="${WINEPREFIX64:-$root/build/wineprefix64}"
shots="$build/screenshots"
mkdir -p "$shots" docs

cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" --target Orvaldin orvaldin_memory_target -j "$(scripts/build-jobs.sh)"
cmake --preset mingw64 -B "$build64" >/dev/null
cmake --build "$build64" --target Orvaldin -j "$(scripts/build-jobs.sh)"

# The image to inspect: a DLL with imports from two libraries, named exports, a debug
# directory (the build id's CodeView record), and resources: the program's icon and a
# version record.
cat >"$shots/sample.c" <<'C'
#include <windows.h>

__declspec(dllexport) int Alpha(int x) { return x + 1; }
__declspec(dllexport) int Beta(int x) { return MessageBeep((UINT)x); }
__declspec(dllexport) DWORD Gamma(void) { return GetTickCount(); }
C
cp "$build/res/orvaldin.ico" "$shots/sample.ico"
cat >"$shots/sample.rc" <<'RC'
#pragma code_page(65001)
1 ICON "sample.ico"
1 VERSIONINFO
FILEVERSION 1, 2, 3, 4
PRODUCTVERSION 1, 2, 0, 0
FILEOS 0x40004
FILETYPE 2
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404B0"
    BEGIN
      VALUE "CompanyName", "示例公司"
      VALUE "FileDescription", "示例动态库"
      VALUE "FileVersion", "1.2.3.4"
      VALUE "ProductName", "Sample"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0804, 1200
  END
END
RC
# A fixed image base and time stamp, so that the pictures change only when the program does.
for arch in i686 x86_64; do
  (cd "$shots" && $arch-w64-mingw32-windres -c 65001 sample.rc -O coff -o sample-$arch.res)
done
i686-w64-mingw32-gcc-posix -O2 -s -shared \
  -Wl,--no-insert-timestamp,--build-id,--image-base,0x10000000 \
  -o "$shots/sample.dll" "$shots/sample.c" "$shots/sample-i686.res" -luser32
# The same DLL as a PE32+ image, with an image base above 4 GiB.
x86_64-w64-mingw32-gcc-posix -O2 -s -shared \
  -Wl,--no-insert-timestamp,--build-id,--image-base,0x7FF610000000 \
  -o "$shots/sample64.dll" "$shots/sample.c" "$shots/sample-x86_64.res" -luser32
# A reproducible build, whose TimeDateStamp is a hash (clang and lld-link's /Brepro).
cat >"$shots/repro.c" <<'C'
__declspec(dllexport) int Alpha(int x) { return x + 1; }
C
clang-14 --target=i686-pc-windows-msvc -O2 -c -o "$shots/repro.obj" "$shots/repro.c"
lld-link-14 /dll /noentry /nodefaultlib /brepro /out:"$shots/repro.dll" "$shots/repro.obj"

# The driver, one for each build's processes: it finds a top-level window by its title
# and acts on its controls by number, so that no picture depends on tab orders.
#   drive press|command TITLE ID     BM_CLICK to the control, or WM_COMMAND to the window
#   drive text TITLE ID TEXT         sets the control's text
#   drive close TITLE                WM_CLOSE
#   drive rect TITLE                 prints the window's place on the screen, WxH+X+Y
#   drive row TITLE ID ROW           prints the screen position of a list view row's middle
#   drive header TITLE ID COLUMN     prints the screen position of a list column header's
#                                    middle
#   drive size TITLE WIDTH HEIGHT    sizes the window
#   drive tree TITLE ID I [J...]     selects the I-th root item of a tree view, opens it,
#                                    then its J-th child, and so on
#   drive findrow TITLE ID COLUMN TEXT
#                                    prints the first row of a list view whose cell in
#                                    COLUMN is TEXT (or a path whose file name is), or -1
# A TITLE matches itself, and the title of a window that names its image after it
# ("区段表 — sample.dll"); one that ends in "*" matches every title that starts with the rest.
cat >"$shots/drive.c" <<'C'
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t *wanted;
static HWND found;

static BOOL CALLBACK Match(HWND window, LPARAM unused) {
  wchar_t title[512];
  size_t n = wcslen(wanted);
  (void)unused;
  if (!IsWindowVisible(window) || !GetWindowTextW(window, title, 512)) return TRUE;
  if (n > 0 && wanted[n - 1] == L'*'
          ? wcsncmp(title, wanted, n - 1) == 0
          : wcscmp(title, wanted) == 0 ||
                (wcsncmp(title, wanted, n) == 0 && wcsncmp(title + n, L" \x2014 ", 3) == 0)) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

/* The program runs on the desktop that explorer made for it, not on this one's. */
static HWND Find(const wchar_t *title) {
  HDESK desktop = OpenDesktopW(L"Orvaldin", 0, FALSE, GENERIC_ALL);
  if (desktop) SetThreadDesktop(desktop);
  wanted = title;
  for (int i = 0; i < 100; ++i) {
    found = NULL;
    EnumDesktopWindows(desktop, Match, 0);
    if (found) return found;
    Sleep(100);
  }
  fwprintf(stderr, L"drive: no window \"%ls\"\n", title);
  exit(1);
}

static HWND Control(HWND window, const wchar_t *id) {
  HWND control = GetDlgItem(window, _wtoi(id));
  if (!control) {
    fwprintf(stderr, L"drive: no control %ls\n", id);
    exit(1);
  }
  return control;
}

/* LVM_GETITEMRECT writes into the list's own process. */
static void PrintRow(HWND list, int row) {
  DWORD pid = 0;
  RECT rect = {LVIR_BOUNDS, 0, 0, 0};
  GetWindowThreadProcessId(list, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  void *remote = VirtualAllocEx(process, NULL, sizeof rect, MEM_COMMIT, PAGE_READWRITE);
  SendMessageW(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
  WriteProcessMemory(process, remote, &rect, sizeof rect, NULL);
  SendMessageW(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)remote);
  ReadProcessMemory(process, remote, &rect, sizeof rect, NULL);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  POINT middle = {rect.left + 30, (rect.top + rect.bottom) / 2};
  ClientToScreen(list, &middle);
  wprintf(L"%ld %ld\n", middle.x, middle.y);
}

/* HDM_GETITEMRECT writes into the header's own process too. */
static void PrintHeader(HWND list, int column) {
  DWORD pid = 0;
  RECT rect = {0, 0, 0, 0};
  HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
  GetWindowThreadProcessId(list, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  void *remote = VirtualAllocEx(process, NULL, sizeof rect, MEM_COMMIT, PAGE_READWRITE);
  SendMessageW(header, HDM_GETITEMRECT, (WPARAM)column, (LPARAM)remote);
  ReadProcessMemory(process, remote, &rect, sizeof rect, NULL);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(header, &middle);
  wprintf(L"%ld %ld\n", middle.x, middle.y);
}

static int FindRow(HWND list, int column, const wchar_t *text) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  char *remote = VirtualAllocEx(process, NULL, 4096, MEM_COMMIT, PAGE_READWRITE);
  int count = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), found_row = -1;
  for (int row = 0; row < count && found_row < 0; ++row) {
    LVITEMW item = {0};
    item.iSubItem = column;
    item.pszText = (wchar_t *)(remote + 512);
    item.cchTextMax = 1000;
    WriteProcessMemory(process, remote, &item, sizeof item, NULL);
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)remote);
    wchar_t cell[1000] = {0};
    ReadProcessMemory(process, remote + 512, cell, sizeof cell - 2, NULL);
    const wchar_t *slash = wcsrchr(cell, L'\\');
    if (!_wcsicmp(cell, text) || (slash && !_wcsicmp(slash + 1, text))) found_row = row;
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return found_row;
}

static void SelectInTree(HWND tree, wchar_t **path, int count) {
  HTREEITEM item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  for (int level = 0; level < count && item; ++level) {
    if (level > 0) item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item);
    for (int i = _wtoi(path[level]); i > 0 && item; --i)
      item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
    if (!item) break;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    /* As the user opens it, so that the window fills its children first. */
    if (level + 1 < count) SendMessageW(tree, WM_KEYDOWN, VK_RIGHT, 0);
  }
  if (!item) {
    fwprintf(stderr, L"drive: no such tree item\n");
    exit(1);
  }
}

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) return 2;
  HWND window = Find(argv[2]);
  if (!wcscmp(argv[1], L"close")) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (!wcscmp(argv[1], L"rect")) {
    RECT rect;
    GetWindowRect(window, &rect);
    wprintf(L"%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
            rect.top);
  } else if (argc >= 4 && !wcscmp(argv[1], L"press")) {
    PostMessageW(Control(window, argv[3]), BM_CLICK, 0, 0);
  } else if (argc >= 4 && !wcscmp(argv[1], L"command")) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(_wtoi(argv[3]), BN_CLICKED),
                 (LPARAM)GetDlgItem(window, _wtoi(argv[3])));
  } else if (argc >= 5 && !wcscmp(argv[1], L"text")) {
    SendMessageW(Control(window, argv[3]), WM_SETTEXT, 0, (LPARAM)argv[4]);
  } else if (argc >= 5 && !wcscmp(argv[1], L"row")) {
    PrintRow(Control(window, argv[3]), _wtoi(argv[4]));
  } else if (argc >= 5 && !wcscmp(argv[1], L"header")) {
    PrintHeader(Control(window, argv[3]), _wtoi(argv[4]));
  } else if (argc >= 5 && !wcscmp(argv[1], L"size")) {
    SetWindowPos(window, NULL, 0, 0, _wtoi(argv[3]), _wtoi(argv[4]), SWP_NOMOVE | SWP_NOZORDER);
  } else if (argc >= 6 && !wcscmp(argv[1], L"findrow")) {
    wprintf(L"%d\n", FindRow(Control(window, argv[3]), _wtoi(argv[4]), argv[5]));
  } else if (argc >= 5 && !wcscmp(argv[1], L"tree")) {
    SelectInTree(Control(window, argv[3]), argv + 4, argc - 4);
  } else {
    return 2;
  }
  return 0;
}
C
i686-w64-mingw32-gcc-posix -O2 -municode -o "$shots/drive.exe" "$shots/drive.c"
x86_64-w64-mingw32-gcc-posix -O2 -municode -o "$shots/drive64.exe" "$shots/drive.c"
python3 - "$shots/sample.dll" "$shots/sample64.dll" <<'PY'
import struct, sys
for path in sys.argv[1:]:
    with open(path, "r+b") as f:
        f.seek(60)
        (e_lfanew,) = struct.unpack("<I", f.read(4))
        f.seek(e_lfanew + 8)
        f.write(struct.pack("<I", 0x5F3E2A10))
PY

xvfb_pid=
wine_pid=
cleanup() {
  if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
start_xvfb

source scripts/wine-prefix.sh
export LANG=zh_CN.UTF-8
mkdir -p "$WINEPREFIX/drive_c/orvaldin"
cp "$shots/sample.dll" "$shots/sample64.dll" "$shots/repro.dll" "$WINEPREFIX/drive_c/orvaldin/"

desktop_size=1024x768
# The titles of the windows on the screen. Wine leaves the Chinese ones out of
# WM_NAME unless the locale is installed, so they are read from _NET_WM_NAME.
window_titles() {
  for window in $(xdotool search --name . 2>/dev/null); do
    xdotool getwindowname "$window" 2>/dev/null || true
  done
}
# Waits until a window whose title matches the regular expression $1 exists (or, with
# "gone", no longer does), then a moment for its painting.
wait_for_window() {
  for _ in $(seq 150); do
    if window_titles | grep -qE "$1"; then
      [ "${2:-}" != gone ] && break
    else
      [ "${2:-}" = gone ] && break
    fi
    sleep 0.2
  done
  sleep 1
}
# Saves the window titled $2 as docs/$1.png.
shoot() {
  local place
  place=$(drive rect "$2")
  import -window root -crop "$place" +repage -strip "docs/$1.png"
  echo "screenshot: docs/$1.png ($place)" >&2
}
# The driver of the build being pictured (see drive.c above).
drive=$shots/drive.exe
drive() { "$wine" "$drive" "$@" | tr -d '\r'; }
# Clicks (or with "double", double-clicks) row $3 of list $2 in the window titled $1.
click_row() {
  local x y
  read -r x y < <(drive row "$1" "$2" "$3")
  xdotool mousemove "$x" "$y" click --repeat "$([ "${4:-}" = double ] && echo 2 || echo 1)" 1
  sleep 1.5
}
# Clicks the header of column $3 of list $2 in the window titled $1, as a user sorts.
click_header() {
  local x y
  read -r x y < <(drive header "$1" "$2" "$3")
  xdotool mousemove "$x" "$y" click 1
  sleep 1
}
# The number of a control or template of the program, by its name in res/resource.h.
id() { awk -v name="$1" '$1 == "#define" && $2 == name { print $3 }' res/resource.h; }
# Opens the window of the main window's button $1 (its name), titled $2 (and the image's
# name after it).
open_child() {
  drive command 'Orvaldin*' "$(id "$1")"
  wait_for_window "^$2( — .*)?\$"
}
close_child() {
  drive close "$1"
  wait_for_window "^$1( — .*)?\$" gone
}
# "eXe" and the open-file dialog answered with the path $1.
open_image() {
  drive command 'Orvaldin*' "$(id IDC_MAIN_OPEN)"
  wait_for_window '^(Open|打开)$'
  local dialog
  dialog=$(window_titles | grep -xE 'Open|打开' | head -n 1)
  # The file name box: a combo box in the newer dialog, an edit in the older one.
  drive text "$dialog" 1148 "$1" || drive text "$dialog" 1152 "$1"
  drive command "$dialog" 1
  local name=${1##*\\}
  wait_for_window "${name//./\\.}\$"
}

"$wine" explorer /desktop=Orvaldin,$desktop_size "$build/app/Orvaldin.exe" >/dev/null 2>&1 &
wine_pid=$!
wait_for_window '^Orvaldin$'
window_titles | grep -qx Orvaldin || { echo "screenshot: no main window" >&2; exit 1; }

open_image 'C:\orvaldin\sample.dll'
shoot main-window 'Orvaldin*'

open_child IDC_MAIN_SECTIONS 区段表
shoot section-viewer 区段表
close_child 区段表

open_child IDC_MAIN_IMPORTS 输入表查看器
# A click on the third library's row lists its functions.
click_row 输入表查看器 "$(id IDC_IMPORT_UPPER_LIST)" 2
shoot import-viewer 输入表查看器
close_child 输入表查看器

open_child IDC_MAIN_EXPORTS 输出表查看器
shoot export-viewer 输出表查看器
close_child 输出表查看器

open_child IDC_MAIN_FINGERPRINTS 文件指纹
shoot fingerprint-viewer 文件指纹
close_child 文件指纹

open_child IDC_MAIN_RESOURCES 资源查看器
# The version record: the third type (after ICON and GROUP_ICON), its name, its language.
drive tree 资源查看器 "$(id IDC_RESOURCE_TREE)" 2 0 0
sleep 1
shoot resource-viewer 资源查看器
# The icon group: its entries, and its first image scaled into the box with its size.
drive tree 资源查看器 "$(id IDC_RESOURCE_TREE)" 1 0 0
sleep 1
shoot resource-viewer-icon 资源查看器
close_child 资源查看器

open_child IDC_MAIN_STRINGS 字符串
# The scan fills the list in the background: its count says when it is done.
sleep 2
shoot string-viewer 字符串
close_child 字符串

open_child IDC_MAIN_HEX_VIEW 十六进制
# 转到 the export directory's RVA: its bytes lit inside .edata, the status line naming it.
drive press 十六进制 "$(id IDC_HEX_RVA_RADIO)"
drive text 十六进制 "$(id IDC_HEX_ADDRESS)" 8000
drive press 十六进制 "$(id IDC_HEX_GOTO)"
sleep 1
shoot hex-viewer 十六进制
close_child 十六进制

open_child IDC_MAIN_ADDRESS_CALCULATOR RVA及偏移地址转换
drive press RVA及偏移地址转换 "$(id IDC_CALC_RVA_RADIO)"
drive text RVA及偏移地址转换 "$(id IDC_CALC_RVA)" 1010
drive press RVA及偏移地址转换 "$(id IDC_CALC_CONVERT)"
sleep 1
shoot address-calculator RVA及偏移地址转换
close_child RVA及偏移地址转换

open_child IDC_MAIN_TIME_STAMP 时间日期标志转换器
shoot time-stamp-converter 时间日期标志转换器
close_child 时间日期标志转换器

open_child IDC_MAIN_TASK_MANAGER 任务管理器
# A click on the first process's row lists its modules.
click_row 任务管理器 "$(id IDC_PROCESS_LIST)" 0
shoot task-manager 任务管理器
close_child 任务管理器

open_child IDC_MAIN_ABOUT 关于信息
shoot about-box 关于信息
close_child 关于信息

# The PE32+ DLL, and its windows that show the layout's differences.
open_image 'C:\orvaldin\sample64.dll'
shoot main-window-64 'Orvaldin*'
open_child IDC_MAIN_IMPORTS 输入表查看器
click_row 输入表查看器 "$(id IDC_IMPORT_UPPER_LIST)" 2
shoot import-viewer-64 输入表查看器
close_child 输入表查看器

# The two Detail windows, through their buttons beside 子系统 and 特征值; from the data
# directories, a double-click on the debug directory's row opens its table, and the line
# under them says so of the row clicked.
open_child IDC_MAIN_DETAIL_SUBSYSTEM 可选头详细信息
click_row 可选头详细信息 "$(id IDC_DIRECTORY_LIST)" 6
shoot optional-header-viewer 可选头详细信息
# Every list sorts, filters and grows with its window: the fields in a larger window,
# those named Size (the filter box is numbered from its list, 0x4000 on), the largest value
# first.
fields=$(id IDC_OPTIONAL_HEADER_LIST)
drive size 可选头详细信息 760 560
sleep 1
drive text 可选头详细信息 $((fields + 0x4000)) Size
click_header 可选头详细信息 "$fields" 1
click_header 可选头详细信息 "$fields" 1
shoot list-behaviour 可选头详细信息
click_row 可选头详细信息 "$(id IDC_DIRECTORY_LIST)" 6 double
wait_for_window '^调试目录( — .*)?$'
shoot table-viewer 调试目录
close_child 调试目录
close_child 可选头详细信息
open_child IDC_MAIN_DETAIL_CHARACTERISTICS 文件头详细信息
shoot file-header-viewer 文件头详细信息
close_child 文件头详细信息

# The reproducible build: the notes on its TimeDateStamp, in the main window and the
# time stamp converter.
open_image 'C:\orvaldin\repro.dll'
shoot main-window-repro 'Orvaldin*'
open_child IDC_MAIN_TIME_STAMP 时间日期标志转换器
shoot time-stamp-converter-repro 时间日期标志转换器
close_child 时间日期标志转换器

# A module in memory: the tests' program, its library's comparison with its file from the
# module list's menu (a right click, then the entry by the keyboard), and 查看 in the main
# window.
target_output=$shots/memory-target.txt
target_input=$shots/memory-target.input
rm -f "$target_input"
mkfifo "$target_input"
"$wine" "$build/tests/win32/orvaldin_memory_target.exe" <"$target_input" >"$target_output" 2>&1 &
# The program runs until its standard input ends: this descriptor's close.
exec 5>"$target_input"
for _ in $(seq 100); do grep -q '^ready' "$target_output" 2>/dev/null && break; sleep 0.2; done
target_pid=$(sed -n 's/^pid=//p' "$target_output" | tr -d '\r')
open_child IDC_MAIN_TASK_MANAGER 任务管理器
click_row 任务管理器 "$(id IDC_PROCESS_LIST)" "$(drive findrow 任务管理器 "$(id IDC_PROCESS_LIST)" 1 "$target_pid")"
module_row=$(drive findrow 任务管理器 "$(id IDC_MODULE_LIST)" 0 memory_target_lib.dll)
right_click_module() {
  local x y
  read -r x y < <(drive row 任务管理器 "$(id IDC_MODULE_LIST)" "$module_row")
  xdotool mousemove "$x" "$y" click 3
  sleep 1
}
# The module's entries follow those of every list (复制单元格, 复制行, 全选, 另存为...).
right_click_module
xdotool key Down Down Down Down Down Down Return
wait_for_window '^与文件比较'
# Its last rows: the import address table's slots and the counts.
xdotool key End
sleep 1
shoot module-comparison '与文件比较*'
close_child "$(window_titles | grep -m 1 '^与文件比较')"
right_click_module
xdotool key Down Down Down Down Down Return
wait_for_window '的内存映像'
shoot main-window-memory 'Orvaldin*'
exec 5>&-

# Leaves by the main window's close, as a user would, and waits until the desktop is gone.
quit_program() {
  drive close 'Orvaldin*'
  for _ in $(seq 50); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.2; done
  wineserver -w
}
quit_program

# The 64-bit build: the module bases above 4 GiB with all their sixteen digits.
export ORVALDIN_WINE_ARCH=win64 WINEPREFIX=$prefix64
source scripts/wine-prefix.sh
drive=$shots/drive64.exe
"$wine" explorer /desktop=Orvaldin,$desktop_size "$build64/app/Orvaldin.exe" >/dev/null 2>&1 &
wine_pid=$!
wait_for_window '^Orvaldin$'
open_child IDC_MAIN_TASK_MANAGER 任务管理器
click_row 任务管理器 "$(id IDC_PROCESS_LIST)" 0
shoot task-manager-64 任务管理器
close_child 任务管理器
quit_program
