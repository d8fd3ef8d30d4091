#!/usr/bin/env bash
# Runs every test of the project: installs what is missing, checks the formatting,
# builds and tests the native core and dump tool (plain and under ASan + UBSan),
# fuzzes the dump for about a minute, then builds the Windows program for 32-bit and
# 64-bit Windows and runs the tests of both under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

scripts/setup.sh

log_dir="$root/build/test-logs"
mkdir -p "$log_dir"
passed=0
failed=0

# Adds the counts of every CTest summary line in a log to the totals (the Wine log has
# one per suite).
add_counts() {
  local line total fails
  while read -r line; do
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  done < <(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" || true)
}

# Runs ctest for one preset, keeps its log and adds its counts to the totals.
run_ctest() {
  local preset=$1 status=0
  ctest --preset "$preset" 2>&1 | tee "$log_dir/ctest-$preset.log" || status=$?
  add_counts "$log_dir/ctest-$preset.log"
  return "$status"
}

stage() { printf '\n==== %s\n' "$*"; }

stage "format"
scripts/check-format.sh

jobs=$(scripts/build-jobs.sh)
stage "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
run_ctest native

stage "sanitizer build and tests (ASan + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
run_ctest sanitize

if [ -x scripts/fuzz.sh ]; then
  stage "fuzzing the dump"
  scripts/fuzz.sh
fi

if [ -x scripts/wine-tests.sh ]; then
  stage "Windows build and tests under Wine"
  scripts/wine-tests.sh 2>&1 | tee "$log_dir/wine.log"
  add_counts "$log_dir/wine.log"
fi

stage "summary"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
