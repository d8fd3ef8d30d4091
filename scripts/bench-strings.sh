#!/usr/bin/env bash
# Times --strings side by side with GNU strings (bench/strings.py): the dump over Wine's
# 754 32-bit libraries with one worker against strings -a -t x and strings -a -t x -e l
# over the same files, seconds, peak memory and the ratio; then the peak memory of both
# on a sparse file of 4 GiB. Then the strings window under Wine on a file of 1 GiB made of
# Wine's libraries (bench/win32/strings_window_bench.cpp): the first rows, the longest
# wait for a message while it fills, and closing it as it fills. Starts Xvfb when no
# DISPLAY is set.
#   BENCH_BUILD_DIR   native build folder (build/native)
#   BENCH_MINGW_DIR   mingw build folder (build/mingw)
#   BENCH_STRINGS_RUNS  timed runs of each command (5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

build=${BENCH_BUILD_DIR:-build/native}
mingw=${BENCH_MINGW_DIR:-build/mingw}
runs=${BENCH_STRINGS_RUNS:-5}
# shellcheck source=scripts/build-dump.sh
source scripts/build-dump.sh
build_dump "$build"

python3 bench/strings.py --dump "$build/dump/orvaldin-dump" --runs "$runs" \
  /usr/lib/i386-linux-gnu/wine/i386-windows

cmake --preset mingw -B "$mingw" >"$mingw.configure.log" 2>&1 ||
  { tail -n 30 "$mingw.configure.log"; exit 1; }
cmake --build "$mingw" -j"$(scripts/build-jobs.sh)" --target orvaldin-strings-window-bench \
  >"$mingw.build.log" 2>&1 || { tail -n 30 "$mingw.build.log"; exit 1; }
work=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)")
xvfb_pid=
cleanup() {
  rm -rf "$work"
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
cat /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll | head -c 1073741824 >"$work/large.bin"
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  source scripts/xvfb.sh
  start_xvfb
fi
source scripts/wine-prefix.sh
echo
echo "The strings window under Wine, on 1 GiB of Wine's libraries:"
scripts/wine-run.sh explorer /desktop=OrvaldinBench,1280x1024 \
  "$mingw/bench/win32/orvaldin-strings-window-bench.exe" "Z:${work//\//\\}\\large.bin"
# The desktop goes before its display does.
wineserver -w 2>/dev/null || true
