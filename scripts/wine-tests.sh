#!/usr/bin/env bash
# Builds the Windows program and its tests for both architectures (the mingw and mingw64
# presets) and runs the tests under Wine, the 32-bit suite first and then the 64-bit
# one: a private X server, and for each suite a Wine prefix of its own architecture
# with a virtual desktop and CTest, one test at a time. The 32-bit build's tests that
# need 64-bit Windows around them (label wow64) run in the 64-bit prefix, after the
# 64-bit suite. Exits with the first failing status.
#   scripts/wine-tests.sh [win32|win64] [CTEST OPTION...]
# runs one suite only (both by default), and hands any further options to CTest (for
# example -R Viewer, to run only the tests whose names match).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

suites=all
case "${1:-}" in
  win32 | win64) suites=$1; shift ;;
esac

# Other build trees or prefixes may be named, so that several people can run this at once.
build32="${ORVALDIN_MINGW_BUILD:-$root/build/mingw}"
build64="${ORVALDIN_MINGW64_BUILD:-$root/build/mingw64}"
prefix32="${ORVALDIN_WINEPREFIX:-$root/build/wineprefix}"
prefix64="${ORVALDIN_WINEPREFIX64:-$root/build/wineprefix64}"
jobs=$(scripts/build-jobs.sh)
# Both builds first (the wow64 tests of the 64-bit stage are the 32-bit build's).
cmake --preset mingw -B "$build32" >/dev/null
cmake --build "$build32" -j "$jobs"
if [ "$suites" != win32 ]; then
  cmake --preset mingw64 -B "$build64" >/dev/null
  cmake --build "$build64" -j "$jobs"
fi

export LANG=zh_CN.UTF-8

xvfb_pid=
ready_file=$(mktemp)
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  for prefix in "$prefix32" "$prefix64"; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "$ready_file"
}
trap cleanup EXIT

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
start_xvfb

# Makes the prefix of one architecture ready and current, with one server and one
# desktop for all its tests. $1 win32 or win64, $2 the prefix, $3 the build whose
# desktop keeper holds the desktop.
start_prefix() {
  local build=$3
  export ORVALDIN_WINE_ARCH=$1 WINEPREFIX=$2
  # shellcheck source=scripts/wine-prefix.sh
  source scripts/wine-prefix.sh
  # Windows inside one desktop window: without a window manager, Wine otherwise waits
  # for each hidden top-level window to be withdrawn, seconds per dialog.
  "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
  wineserver -w

  # One server for all the tests, and one desktop, held open by a program of the tests
  # until the server ends. Wine's own background processes (services, the desktop)
  # start with the first program and outlive it: started here, they stay away from
  # CTest's output pipes, which they would otherwise hold open until they end.
  wineserver -p
  : >"$ready_file"
  "$wine" "$build/tests/win32/orvaldin_desktop_keeper.exe" >"$ready_file" 2>/dev/null &
  for _ in $(seq 300); do
    [ -s "$ready_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$ready_file" ]; then
    echo "wine-tests: the $ORVALDIN_WINE_ARCH desktop did not start" >&2
    exit 1
  fi
}

stop_prefix() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

status=0
# Runs CTest; the first failing status is the script's.
run_ctest() {
  local code=0
  ctest --output-on-failure -j 1 "$@" || code=$?
  if [ "$status" -eq 0 ]; then status=$code; fi
}

# One at a time: the window tests share one Wine desktop, its focus, cursor and
# clipboard, and a test that passes only when it runs alone is no test.
if [ "$suites" != win64 ]; then
  echo "wine-tests: the 32-bit build under 32-bit Wine"
  start_prefix win32 "$prefix32" "$build32"
  SECONDS=0
  run_ctest --test-dir "$build32" -LE wow64 "$@"
  echo "wine-tests: 32-bit suite took $SECONDS s"
  stop_prefix
fi
if [ "$suites" != win32 ]; then
  echo "wine-tests: the 64-bit build under 64-bit Wine"
  start_prefix win64 "$prefix64" "$build64"
  SECONDS=0
  run_ctest --test-dir "$build64" "$@"
  echo "wine-tests: 64-bit suite took $SECONDS s"
  echo "wine-tests: the 32-bit build among 64-bit processes"
  SECONDS=0
  # The 32-bit loader, in the 64-bit prefix.
  export ORVALDIN_WINE_ARCH=win32
  run_ctest --test-dir "$build32" -L wow64 "$@"
  echo "wine-tests: 32-bit build in the 64-bit prefix took $SECONDS s"
  stop_prefix
fi
exit "$status"
