#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: the project's own prefix, quiet
# debug output, and the display that the test script started (Xvfb). With
# ORVALDIN_WINE_ARCH=win64 (scripts/wine64-run.sh) it is a 64-bit program: the 64-bit
# loader in a 64-bit prefix, since /usr/bin/wine is always the 32-bit one. A prefix
# named in WINEPREFIX is taken with the WINEARCH its caller gave.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
loader=wine
arch=win32
if [ "${ORVALDIN_WINE_ARCH:-win32}" = win64 ]; then
  loader=/usr/lib/wine/wine64
  arch=win64
  export WINEARCH=win64
fi
if [ -z "${WINEPREFIX:-}" ]; then
  # With the 64-bit Wine installed, a new prefix is 64-bit unless WINEARCH says otherwise.
  export WINEARCH=$arch
  if [ "$arch" = win64 ]; then
    export WINEPREFIX=$here/build/wineprefix64
  else
    export WINEPREFIX=$here/build/wineprefix
  fi
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LANG="${ORVALDIN_WINE_LANG:-zh_CN.UTF-8}"
exec "$loader" "$@"
