#!/usr/bin/env bash
# Builds the Windows program and its tests (the mingw preset) and runs the tests under
# Wine: a private X server, the project's own Wine prefix with a virtual desktop, and
# CTest with as many tests side by side as there are processors (the tests that must
# run alone say so themselves). Exits with CTest's status.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

# Another build tree or prefix may be named, so that several people can run this at once.
build="${ORVALDIN_MINGW_BUILD:-$root/build/mingw}"
jobs=$(nproc)
cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

export WINEPREFIX="${ORVALDIN_WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8

xvfb_pid=
display_file=$(mktemp)
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "$display_file" "${ready_file:-}"
}
trap cleanup EXIT

# The X server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "wine-tests: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-tests: creating the Wine prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Windows inside one desktop window: without a window manager, Wine otherwise waits
# for each hidden top-level window to be withdrawn, seconds per dialog.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
wineserver -w

# One server for all the tests, and one desktop, held open by a program of the tests
# until the trap ends the server. Wine's own background processes (services, the
# desktop) start with the first program and outlive it: started here, they stay away
# from CTest's output pipes, which they would otherwise hold open until they end.
wineserver -p
ready_file=$(mktemp)
wine "$build/tests/win32/orvaldin_desktop_keeper.exe" >"$ready_file" 2>/dev/null &
for _ in $(seq 300); do
  [ -s "$ready_file" ] && break
  sleep 0.1
done
if [ ! -s "$ready_file" ]; then
  echo "wine-tests: the desktop did not start" >&2
  exit 1
fi
status=0
# One at a time: the window tests share one Wine desktop, its focus, cursor and
# clipboard, and a test that passes only when it runs alone is no test.
ctest --test-dir "$build" --output-on-failure -j 1 "$@" || status=$?
exit "$status"
