#!/usr/bin/env bash
# Makes the release packages: builds the Windows program and the dump tool for 32-bit
# and 64-bit Windows (the mingw and mingw64 presets) and runs CPack in each build, which
# writes its zip and NSIS installer there. Prints the paths of the four packages.
# ORVALDIN_MINGW_BUILD and ORVALDIN_MINGW64_BUILD choose the build folders (build/mingw
# and build/mingw64 by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in mingw mingw64; do
  if [ "$preset" = mingw ]; then
    build="${ORVALDIN_MINGW_BUILD:-$root/build/mingw}"
  else
    build="${ORVALDIN_MINGW64_BUILD:-$root/build/mingw64}"
  fi
  cmake --preset "$preset" -B "$build" >/dev/null
  cmake --build "$build" -j "$(scripts/build-jobs.sh)"
  if ! (cd "$build" && cpack -G "ZIP;NSIS") >"$log" 2>&1; then
    cat "$log" >&2
    echo "package: cpack failed in $build" >&2
    exit 1
  fi
  # CPack names each package it made as "CPack: - package: PATH generated."
  sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log"
done
