#!/usr/bin/env bash
# Times the program's viewer windows under Wine on the benchmark images: the native
# build writes the images, the mingw build's window benchmark opens each one in the real
# main window and presses the section, import (with a click on its largest library) and
# export buttons; the hex view opens a sparse file of 4 GiB at an offset, pages and jumps
# through it; the lists of a million exports and of 500,000 imports sort, filter and save. Then the dump tool, native and the Windows build under Wine, on the
# same files, beside objdump. Starts Xvfb when no DISPLAY is set.
#   BENCH_BUILD_DIR       native build folder (build/native)
#   BENCH_MINGW_DIR       mingw build folder (build/mingw)
#   BENCH_WINDOW_RUNS     runs of each window per file (3)
#   BENCH_RUNS            timed runs of each native command per file (20)
#   BENCH_WINE_RUNS       timed runs of the Windows dump per file (5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

build=${BENCH_BUILD_DIR:-build/native}
mingw=${BENCH_MINGW_DIR:-build/mingw}

mkdir -p "$(dirname "$build")" "$(dirname "$mingw")"
cmake --preset native -B "$build" >"$build.configure.log" 2>&1 ||
  { tail -n 30 "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(scripts/build-jobs.sh)" --target orvaldin-dump orvaldin_bench_images \
  >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }
cmake --preset mingw -B "$mingw" >"$mingw.configure.log" 2>&1 ||
  { tail -n 30 "$mingw.configure.log"; exit 1; }
cmake --build "$mingw" -j"$(scripts/build-jobs.sh)" --target orvaldin-window-bench \
  orvaldin-hex-bench orvaldin-list-bench orvaldin-dump \
  >"$mingw.build.log" 2>&1 || { tail -n 30 "$mingw.build.log"; exit 1; }

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  # shellcheck source=scripts/xvfb.sh
  source scripts/xvfb.sh
  start_xvfb
fi
source scripts/wine-prefix.sh

images="$build/bench/images"
files=("$images/many_exports.dll" "$images/many_sections.bin" "$images/many_sections64.bin"
  "$images/big_library.bin" "$images/big_library64.bin" "$images/endless_sections.bin"
  "$images/huge_library.bin")

echo "Windows under Wine: from the button (or the click) to the filled window"
# In a virtual desktop, as scripts/run.sh shows the program: with no window manager on
# the display, Wine would wait two seconds for each closed window to be withdrawn.
scripts/wine-run.sh explorer /desktop=OrvaldinBench,1280x1024 \
  "$mingw/bench/win32/orvaldin-window-bench.exe" --runs "${BENCH_WINDOW_RUNS:-3}" "${files[@]}"

# The hex view on a file of 4 GiB: the largest Wine library followed by zeros, which the
# file system keeps sparse. It opens at 3 GiB, pages down and jumps across the file.
echo
echo "The hex view under Wine on a sparse file of 4 GiB"
sparse="$images/sparse_4g.bin"
cp "$(ls -S /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll | head -n 1)" "$sparse"
truncate -s 4G "$sparse"
scripts/wine-run.sh explorer /desktop=OrvaldinBench,1280x1024 \
  "$mingw/bench/win32/orvaldin-hex-bench.exe" "$sparse" C0000000
rm -f "$sparse"

echo
echo "Every list's sort, filter and save under Wine, on the largest lists"
scripts/wine-run.sh explorer /desktop=OrvaldinBench,1280x1024 \
  "$mingw/bench/win32/orvaldin-list-bench.exe" "$images/million_exports.bin" \
  "$images/huge_library.bin"

echo
echo "The dump tool on the same files (--json, all four tables)"
python3 bench/compare.py --dump "$build/dump/orvaldin-dump" \
  --objdump "$(command -v i686-w64-mingw32-objdump)" --runs "${BENCH_RUNS:-20}" \
  --wine-dump "$mingw/dump/orvaldin-dump.exe" --wine scripts/wine-run.sh \
  --wine-runs "${BENCH_WINE_RUNS:-5}" "${files[@]}"
