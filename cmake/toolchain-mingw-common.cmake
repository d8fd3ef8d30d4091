# What both Windows cross builds share; a toolchain file sets ORVALDIN_MINGW_TRIPLET (the
# posix-thread MinGW-w64 compilers of that target) and ORVALDIN_WINE_RUN, then includes this.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ORVALDIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVALDIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVALDIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVALDIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the build run under Wine through this wrapper (prefix, display, quiet debug output).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/${ORVALDIN_WINE_RUN})
# Warnings are errors in every build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)
