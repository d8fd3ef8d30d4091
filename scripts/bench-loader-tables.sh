#!/usr/bin/env bash
# Times the tables of the loader's directories over Wine's libraries in one run, beside
# llvm-readobj-14 with the same tables: the debug directory, TLS, the load configuration
# and the base relocations, every file in one process, one worker, the best of N runs.
# With a second dump binary (BENCH_BASE_DUMP, e.g. main's build) it also times the
# default set of both, which the new tables must leave as fast as it was.
#   BENCH_BUILD_DIR   native build folder (build/native)
#   BENCH_RUNS        timed runs of each command (5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BENCH_BUILD_DIR:-build/native}
runs=${BENCH_RUNS:-5}
dump=$build/dump/orvaldin-dump
readobj=$(command -v llvm-readobj-14 || command -v llvm-readobj)
# shellcheck source=scripts/build-dump.sh
source scripts/build-dump.sh
build_dump "$build"

# The best wall time of `runs` runs of the command, in seconds.
best() {
  /usr/bin/python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print(f"{min(times):.3f}")
PY
}

for folder in /usr/lib/i386-linux-gnu/wine/i386-windows build/wine64-images; do
  [ -d "$folder" ] || continue
  mapfile -t files < <(find -L "$folder" -maxdepth 1 -type f | sort)
  echo "$folder: ${#files[@]} files"
  echo "  orvaldin-dump --debug --codeview --tls --load-config --relocation-blocks --relocations:" \
    "$(best "$dump" -j 1 --debug --codeview --tls --load-config --relocation-blocks \
      --relocations "${files[@]}") s"
  echo "  llvm-readobj --coff-debug-directory --coff-tls-directory --coff-load-config" \
    "--coff-basereloc: $(best "$readobj" --coff-debug-directory --coff-tls-directory \
      --coff-load-config --coff-basereloc "${files[@]}") s"
  echo "  orvaldin-dump, every new table:" \
    "$(best "$dump" -j 1 --debug --codeview --pogo --tls --relocation-blocks --relocations \
      --exceptions --bound-imports --load-config --safe-seh --cfg-functions --clr \
      --certificates "${files[@]}") s"
  echo "  orvaldin-dump, the default set: $(best "$dump" -j 1 "${files[@]}") s"
  if [ -n "${BENCH_BASE_DUMP:-}" ]; then
    echo "  $BENCH_BASE_DUMP, the default set: $(best "$BENCH_BASE_DUMP" -j 1 "${files[@]}") s"
  fi
done
