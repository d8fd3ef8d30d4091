#!/usr/bin/env bash
# Builds the native preset with its benchmark images (the DLL with 65,535 named exports,
# the image with 65,535 section headers, the library of 8,000 imported functions, the
# 2 MiB endless section table), then times `orvaldin-dump --json` (all four tables)
# against `objdump -p` side by side on them and on the largest Wine DLLs, 32- and
# 64-bit (the latter unpacked by scripts/setup.sh), times the file map (--layout) over
# Wine's libraries against the default set, runs the
# listing benchmarks, runs scripts/bench-batch.sh (whole folders of Wine's libraries
# against objdump and readpe), and ends with scripts/bench-wine.sh: the windows under
# Wine.
#   BENCH_BUILD_DIR  build folder (build/native)
#   BENCH_RUNS       timed runs of each command per file (20)
#   --no-micro       skip the listing benchmarks
#   --no-batch       skip the whole folders
#   --no-wine        skip the windows under Wine
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BENCH_BUILD_DIR:-build/native}
runs=${BENCH_RUNS:-20}
micro=1
batch=1
wine=1
for arg in "$@"; do
  case "$arg" in
    --no-micro) micro=0 ;;
    --no-batch) batch=0 ;;
    --no-wine) wine=0 ;;
    *) echo "usage: scripts/bench.sh [--no-micro] [--no-batch] [--no-wine]" >&2; exit 1 ;;
  esac
done

mkdir -p "$(dirname "$build")"
cmake --preset native -B "$build" >"$build.configure.log" 2>&1 ||
  { tail -n 30 "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(scripts/build-jobs.sh)" --target orvaldin-dump orvaldin_bench orvaldin_bench_images \
  >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }

images="$build/bench/images"
wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
mapfile -t largest < <(ls -S "$wine_dlls"/*.dll | head -n 5)

python3 bench/compare.py --dump "$build/dump/orvaldin-dump" \
  --objdump "$(command -v i686-w64-mingw32-objdump)" --runs "$runs" \
  "$images/many_exports.dll" "${largest[@]}" "$images/many_sections.bin" \
  "$images/many_sections64.bin" "$images/big_library.bin" "$images/big_library64.bin" \
  "$images/endless_sections.bin"

# The same on the largest PE32+ images, against the x86_64 objdump.
wine64_dlls=build/wine64-images
if [ -d "$wine64_dlls" ]; then
  mapfile -t largest64 < <(ls -S "$wine64_dlls"/*.dll | head -n 5)
  echo
  python3 bench/compare.py --dump "$build/dump/orvaldin-dump" \
    --objdump "$(command -v x86_64-w64-mingw32-objdump)" --runs "$runs" "${largest64[@]}"
fi

# The resource tables over every Wine library against the default set and llvm-readobj's
# --coff-resources, in one run (one worker, so that the dump's figures are per file).
readobj=$(command -v llvm-readobj-14 || command -v llvm-readobj || true)
if command -v hyperfine >/dev/null && [ -n "$readobj" ]; then
  echo
  dump="$build/dump/orvaldin-dump"
  hyperfine -N -w 1 -r 5 \
    "$dump -j 1 -r $wine_dlls" \
    "$dump -j 1 --resources --version-info -r $wine_dlls" \
    "sh -c '$readobj --coff-resources $wine_dlls/* >/dev/null'"
fi

# The file map over every Wine library against the default set, in one run; its target is
# at most 1.5 times the default set's time.
if command -v hyperfine >/dev/null; then
  echo
  dump="$build/dump/orvaldin-dump"
  hyperfine -N -w 1 -r 5 "$dump -j 1 -r $wine_dlls" "$dump -j 1 --layout -r $wine_dlls"
fi

if [ "$micro" = 1 ]; then
  echo
  "$build/bench/orvaldin_bench" --benchmark_min_time=0.2 2>&1 | grep -E '^(Benchmark|[A-Z][A-Za-z]+/)'
fi

if [ "$batch" = 1 ]; then
  echo
  BENCH_BUILD_DIR="$build" scripts/bench-batch.sh
fi

if [ "$wine" = 1 ]; then
  echo
  BENCH_BUILD_DIR="$build" scripts/bench-wine.sh
fi
