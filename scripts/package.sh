#!/usr/bin/env bash
# Makes the release package: builds the Windows program and the dump tool (the mingw
# preset) and runs CPack in that build, which writes the zip and the NSIS installer there.
# Prints the paths of the two packages. ORVALDIN_MINGW_BUILD chooses the build folder
# (build/mingw by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build="${ORVALDIN_MINGW_BUILD:-$root/build/mingw}"

cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$build" && cpack -G "ZIP;NSIS") >"$log" 2>&1; then
  cat "$log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
# CPack names each package it made as "CPack: - package: PATH generated."
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log"
