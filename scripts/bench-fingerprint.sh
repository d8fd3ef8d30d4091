#!/usr/bin/env bash
# Times --fingerprint side by side (bench/fingerprint.py): the dump over Wine's 754
# 32-bit libraries with one worker and with its default, against md5sum, sha1sum and
# sha256sum alone and one after another, and a python3-pefile script that computes the
# same figures; seconds, peak memory and the ratios.
#   BENCH_BUILD_DIR   native build folder (build/native)
#   BENCH_FINGERPRINT_RUNS  timed runs of each command (3)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BENCH_BUILD_DIR:-build/native}
runs=${BENCH_FINGERPRINT_RUNS:-3}
mkdir -p "$(dirname "$build")"
cmake --preset native -B "$build" >"$build.configure.log" 2>&1 ||
  { tail -n 30 "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(scripts/build-jobs.sh)" --target orvaldin-dump \
  >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }

python3 bench/fingerprint.py --dump "$build/dump/orvaldin-dump" --runs "$runs" \
  /usr/lib/i386-linux-gnu/wine/i386-windows
