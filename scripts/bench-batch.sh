#!/usr/bin/env bash
# Times whole batches side by side (bench/batch.py): the dump over Wine's 754 32-bit
# and ~690 64-bit libraries with one worker and with its default, against objdump -p of
# the same architecture and readpe over the same files; files per second and peak
# memory. The 64-bit libraries are those that scripts/setup.sh unpacks.
#   BENCH_BUILD_DIR   native build folder (build/native)
#   BENCH_BATCH_RUNS  timed runs of each command per folder (5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BENCH_BUILD_DIR:-build/native}
runs=${BENCH_BATCH_RUNS:-5}
# shellcheck source=scripts/build-dump.sh
source scripts/build-dump.sh
build_dump "$build"

readpe=()
if command -v readpe >/dev/null; then readpe=(--readpe "$(command -v readpe)"); fi
python3 bench/batch.py --dump "$build/dump/orvaldin-dump" --runs "$runs" "${readpe[@]}" \
  --objdump "$(command -v i686-w64-mingw32-objdump)" /usr/lib/i386-linux-gnu/wine/i386-windows
if [ -d build/wine64-images ]; then
  python3 bench/batch.py --dump "$build/dump/orvaldin-dump" --runs "$runs" "${readpe[@]}" \
    --objdump "$(command -v x86_64-w64-mingw32-objdump)" build/wine64-images
fi
