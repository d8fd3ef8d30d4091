#!/usr/bin/env bash
# Builds Orvaldin.exe (the mingw preset, or with --win64 the mingw64 one) and starts it
# under Wine, in a virtual desktop, with the Chinese locale and the CJK font; any further
# arguments go to the program (a path there opens that image). Without a DISPLAY it
# starts Xvfb for it. ORVALDIN_BUILD_DIR chooses the build folder (build/mingw or
# build/mingw64 by default).
#   scripts/run.sh [--win64] [FILE]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
preset=mingw
if [ "${1:-}" = --win64 ]; then
  preset=mingw64
  export ORVALDIN_WINE_ARCH=win64
  shift
fi
build="${ORVALDIN_BUILD_DIR:-$root/build/$preset}"

cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" --target Orvaldin -j "$(scripts/build-jobs.sh)"

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  # shellcheck source=scripts/xvfb.sh
  source scripts/xvfb.sh
  start_xvfb
  echo "run: no DISPLAY was set, so Orvaldin runs in Xvfb on $DISPLAY" \
    "(scripts/screenshot.sh takes a picture of it)"
fi

source scripts/wine-prefix.sh
export LANG=zh_CN.UTF-8
# A file of this machine is named to the program by its Windows path.
arguments=()
for argument in "$@"; do
  if [ -e "$argument" ]; then argument=$("$wine" winepath -w "$(realpath "$argument")" 2>/dev/null); fi
  arguments+=("$argument")
done
"$wine" explorer /desktop=Orvaldin,1024x768 "$build/app/Orvaldin.exe" "${arguments[@]}"
