#!/usr/bin/env bash
# Sourced by the benchmark scripts: build_dump BUILD configures BUILD with the native
# preset and builds the dump there, keeping each step's log beside the folder and
# showing its end when the step fails.
build_dump() {
  local build=$1
  mkdir -p "$(dirname "$build")"
  cmake --preset native -B "$build" >"$build.configure.log" 2>&1 ||
    { tail -n 30 "$build.configure.log"; exit 1; }
  cmake --build "$build" -j"$(scripts/build-jobs.sh)" --target orvaldin-dump \
    >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }
}
