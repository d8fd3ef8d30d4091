#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: the project's own prefix, quiet
# debug output, and the display that the test script started (Xvfb).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LANG="${ORVALDIN_WINE_LANG:-zh_CN.UTF-8}"
exec wine "$@"
