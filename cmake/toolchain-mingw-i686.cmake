# 32-bit Windows (PE32) cross build with the posix-thread MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVALDIN_MINGW_TRIPLET i686-w64-mingw32)
set(ORVALDIN_WINE_RUN wine-run.sh)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
