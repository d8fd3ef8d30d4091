#!/usr/bin/env bash
# scripts/wine-run.sh for the programs of the 64-bit build (the mingw64 preset).
ORVALDIN_WINE_ARCH=win64 exec "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh" "$@"
