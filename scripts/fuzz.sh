#!/usr/bin/env bash
# Builds the fuzz target (clang-14, ASan + UBSan) and fuzzes the whole dump for about a
# minute from a fresh copy of the seeds and the regression inputs. Fails on any crash,
# leak, input slower than a second or memory blow-up, and keeps what it found.
#   FUZZ_BUILD_DIR  build folder (build/fuzz)
#   FUZZ_SECONDS    fuzzing time (60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${FUZZ_BUILD_DIR:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}

mkdir -p "$(dirname "$build")"
cmake --preset fuzz -B "$build" >"$build.configure.log" 2>&1 ||
  { tail -n 30 "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(scripts/build-jobs.sh)" --target orvaldin_fuzz_dump >"$build.build.log" 2>&1 ||
  { tail -n 30 "$build.build.log"; exit 1; }

work="$build/fuzz/run"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$build"/fuzz/seeds/* "$work/corpus/"
find fuzz/regressions -type f ! -name '.*' -exec cp {} "$work/corpus/" \;

log="$work/fuzz.log"
status=0
"$build/fuzz/orvaldin_fuzz_dump" "$work/corpus" \
  -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?

found=$(find "$work/artifacts" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz: FAILED (exit $status, $found input(s) in $work/artifacts)"
  tail -n 40 "$log"
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
echo "fuzz: ${seconds}s, ${runs:-?} runs, ${coverage:-cov: ?}, no crash, leak or slow input"
