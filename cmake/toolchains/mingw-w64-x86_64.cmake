# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain (the POSIX thread model,
# which std::thread and std::mutex need). Used by the windows-cross preset and by
# scripts/build-windows-deps.sh for the libraries it builds from source.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVRA_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KELVRA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVRA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVRA_MINGW_HOST}-windres)
set(CMAKE_AR ${KELVRA_MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KELVRA_MINGW_HOST}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot and the prefix the deps script fills, never
# from the build machine; its programs (pkg-config, 7z) stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVRA_MINGW_HOST} ${KELVRA_WINDOWS_DEPS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVRA_WINDOWS_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine on the build machine.
find_program(KELVRA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KELVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVRA_WINE})
endif()
