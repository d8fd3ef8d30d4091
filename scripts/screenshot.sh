#!/usr/bin/env bash
# Takes pictures of the real Orvaldin.exe under Wine in a private Xvfb: it builds the
# program and a small DLL of its own to inspect, opens the DLL through the real
# open-file dialog, and saves each window as docs/<name>.png, cropped to the window.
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
cmake --build "$build" --target Orvaldin -j "$(scripts/build-jobs.sh)"
cmake --preset mingw64 -B "$build64" >/dev/null
cmake --build "$build64" --target Orvaldin -j "$(scripts/build-jobs.sh)"

# The image to inspect: a DLL with imports from two libraries and named exports.
cat >"$shots/sample.c" <<'C'
#include <windows.h>

__declspec(dllexport) int Alpha(int x) { return x + 1; }
__declspec(dllexport) int Beta(int x) { return MessageBeep((UINT)x); }
__declspec(dllexport) DWORD Gamma(void) { return GetTickCount(); }
C
# A fixed image base and time stamp, so that the pictures change only when the program does.
i686-w64-mingw32-gcc-posix -O2 -s -shared -Wl,--no-insert-timestamp,--image-base,0x10000000 \
  -o "$shots/sample.dll" "$shots/sample.c" -luser32
# The same DLL as a PE32+ image, with an image base above 4 GiB.
x86_64-w64-mingw32-gcc-posix -O2 -s -shared \
  -Wl,--no-insert-timestamp,--image-base,0x7FF610000000 \
  -o "$shots/sample64.dll" "$shots/sample.c" -luser32
python3 - "$shots/sample.dll" "$shots/sample64.dll" <<'PY'
import struct, sys
for path in sys.argv[1:]:
    with open(path, "r+b") as f:
        f.seek(60)
        (e_lfanew,) = struct.unpack("<I", f.read(4))
        f.seek(e_lfanew + 8)
        f.write(struct.pack("<I", 0x5F3E2A10))
PY

display_file=$(mktemp)
Xvfb -displayfd 3 3>"$display_file" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb_pid=$!
wine_pid=
cleanup() {
  if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; fi
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$display_file")"
export DISPLAY

source scripts/wine-prefix.sh
export LANG=zh_CN.UTF-8
mkdir -p "$WINEPREFIX/drive_c/orvaldin"
cp "$shots/sample.dll" "$shots/sample64.dll" "$WINEPREFIX/drive_c/orvaldin/"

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
# Saves the desktop cropped to its windows (everything that is not the background) as
# docs/$1.png, and prints the crop's offset on the desktop as "X Y".
shoot() {
  import -window root -crop "$desktop_size+0+0" +repage "$shots/$1-full.png"
  convert "$shots/$1-full.png" -trim +repage -strip "docs/$1.png"
  echo "screenshot: docs/$1.png" >&2
  convert "$shots/$1-full.png" -trim -format '%X %Y\n' info: | tr -d '+'
}
keys() { xdotool key --delay 60 "$@"; }
tabs() { printf 'Tab %.0s' $(seq "$1"); }

"$wine" explorer /desktop=Orvaldin,$desktop_size "$build/app/Orvaldin.exe" >/dev/null 2>&1 &
wine_pid=$!
wait_for_window '^Orvaldin$'
window_titles | grep -qx Orvaldin || { echo "screenshot: no main window" >&2; exit 1; }

# The focus starts on "确定", the first tab stop; "eXe" is the 27th.
keys $(tabs 26) space
wait_for_window '^(Open|打开)$'
xdotool type --delay 40 'C:\orvaldin\sample.dll'
keys Return
wait_for_window 'sample\.dll$'
read -r main_x main_y < <(shoot main-window)

# The viewers, from the focus on "eXe": "区段" is 3 tab stops on, "输入表" 7, "输出表" 2.
keys $(tabs 3) space
wait_for_window '^区段表$'
shoot section-viewer >/dev/null
keys alt+F4
wait_for_window '^区段表$' gone

keys $(tabs 4) space
wait_for_window '^输入表查看器$'
read -r x y < <(shoot import-viewer)
# A click on the third library's row lists its functions.
xdotool mousemove $((x + 40)) $((y + 77)) click 1
sleep 1.5
shoot import-viewer >/dev/null
keys alt+F4
wait_for_window '^输入表查看器$' gone

keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
wait_for_window '^输出表查看器$'
shoot export-viewer >/dev/null
keys alt+F4
wait_for_window '^输出表查看器$' gone

# The tools, from the focus on "输出表": "位置计算器" is 3 tab stops on.
keys $(tabs 3) space
wait_for_window '^RVA及偏移地址转换$'
# Keys typed at once go astray here, so a click puts the caret in the RVA field, and
# another presses "执行转换".
read -r x y < <(shoot address-calculator)
xdotool mousemove $((x + 290)) $((y + 103)) click 1
sleep 0.3
xdotool type --delay 80 '1010'
xdotool mousemove $((x + 425)) $((y + 75)) click 1
sleep 1
shoot address-calculator >/dev/null
keys alt+F4
wait_for_window '^RVA及偏移地址转换$' gone

keys Tab space
wait_for_window '^时间日期标志转换器$'
shoot time-stamp-converter >/dev/null
keys alt+F4
wait_for_window '^时间日期标志转换器$' gone

keys shift+Tab shift+Tab space
wait_for_window '^任务管理器$'
read -r x y < <(shoot task-manager)
# A click on the first process's row lists its modules.
xdotool mousemove $((x + 60)) $((y + 60)) click 1
sleep 1.5
shoot task-manager >/dev/null
keys alt+F4
wait_for_window '^任务管理器$' gone

keys $(tabs 4) space
wait_for_window '^关于信息$'
shoot about-box >/dev/null
keys alt+F4
wait_for_window '^关于信息$' gone

# The PE32+ DLL, through clicks on "eXe" and then "输入表" of the main window; the
# first click on its caption only makes it active again.
xdotool mousemove $((main_x + 200)) $((main_y + 10)) click 1
sleep 0.5
xdotool mousemove $((main_x + 430)) $((main_y + 200)) click 1

wait_for_window '^(Open|打开)$'
xdotool type --delay 40 'C:\orvaldin\sample64.dll'
keys Return
wait_for_window 'sample64\.dll$'
shoot main-window-64 >/dev/null
xdotool mousemove $((main_x + 502)) $((main_y + 179)) click 1
wait_for_window '^输入表查看器$'
read -r x y < <(shoot import-viewer-64)
xdotool mousemove $((x + 40)) $((y + 77)) click 1
sleep 1.5
shoot import-viewer-64 >/dev/null
keys alt+F4
wait_for_window '^输入表查看器$' gone

# The two Detail windows of the PE32+ DLL, through their buttons beside 子系统 and 特征值.
xdotool mousemove $((main_x + 430)) $((main_y + 51)) click 1
wait_for_window '^可选头详细信息$'
shoot optional-header-viewer >/dev/null
keys alt+F4
wait_for_window '^可选头详细信息$' gone
xdotool mousemove $((main_x + 430)) $((main_y + 137)) click 1
wait_for_window '^文件头详细信息$'
shoot file-header-viewer >/dev/null
keys alt+F4
wait_for_window '^文件头详细信息$' gone

# Leaves by the main window's close, as a user would, and waits until the desktop is gone.
quit_program() {
  keys alt+F4
  for _ in $(seq 50); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.2; done
  wineserver -w
}
quit_program

# The 64-bit build: the module bases above 4 GiB with all their sixteen digits.
export ORVALDIN_WINE_ARCH=win64 WINEPREFIX=$prefix64
source scripts/wine-prefix.sh
"$wine" explorer /desktop=Orvaldin,$desktop_size "$build64/app/Orvaldin.exe" >/dev/null 2>&1 &
wine_pid=$!
wait_for_window '^Orvaldin$'
# From "确定", the first tab stop, "任务管理器" is 3 tab stops on.
keys $(tabs 3) space
wait_for_window '^任务管理器$'
read -r x y < <(shoot task-manager-64)
xdotool mousemove $((x + 60)) $((y + 60)) click 1
sleep 1.5
shoot task-manager-64 >/dev/null
keys alt+F4
wait_for_window '^任务管理器$' gone
quit_program
