# 64-bit Windows (PE32+) cross build with the posix-thread MinGW-w64 compilers. Its
# programs run under the 64-bit Wine loader, in a 64-bit prefix of their own.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVALDIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(ORVALDIN_WINE_RUN wine64-run.sh)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
