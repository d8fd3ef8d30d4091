#!/usr/bin/env bash
# Times --strings side by side with GNU strings (bench/strings.py): the dump over Wine's
# 754 32-bit libraries with one worker against strings -a -t x and strings -a -t x -e l
# over the same files, seconds, peak memory and the ratio; then the peak memory of both
# on a sparse file of 4 GiB.
#   BENCH_BUILD_DIR   native build folder (build/native)
#   BENCH_STRINGS_RUNS  timed runs of each command (5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BENCH_BUILD_DIR:-build/native}
runs=${BENCH_STRINGS_RUNS:-5}
# shellcheck source=scripts/build-dump.sh
source scripts/build-dump.sh
build_dump "$build"

python3 bench/strings.py --dump "$build/dump/orvaldin-dump" --runs "$runs" \
  /usr/lib/i386-linux-gnu/wine/i386-windows
