#!/usr/bin/env bash
# Builds Orvaldin.exe (the mingw preset) and starts it under Wine, in a virtual desktop,
# with the Chinese locale and the CJK font. Without a DISPLAY it starts Xvfb for it.
# ORVALDIN_BUILD_DIR chooses the build folder (build/mingw by default).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build="${ORVALDIN_BUILD_DIR:-$root/build/mingw}"

cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" --target Orvaldin -j "$(nproc)"

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 3>"$display_file" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$display_file")"
  export DISPLAY
  rm -f "$display_file"
  echo "run: no DISPLAY was set, so Orvaldin runs in Xvfb on $DISPLAY" \
    "(scripts/screenshot.sh takes a picture of it)"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi

source scripts/wine-prefix.sh
export LANG=zh_CN.UTF-8
wine explorer /desktop=Orvaldin,1024x768 "$build/app/Orvaldin.exe"
