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
# shellcheck source=scripts/build-dump.sh
source scripts/build-dump.sh
build_dump "$build"

python3 bench/fingerprint.py --dump "$build/dump/orvaldin-dump" --runs "$runs" \
  /usr/lib/i386-linux-gnu/wine/i386-windows
