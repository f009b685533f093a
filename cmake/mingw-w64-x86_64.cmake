# Cross-builds the Windows console program (64-bit) with MinGW-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win
# gives build-win/tool/hitscale.exe, linked statically, so that it runs
# without any DLL beside it. Debian package: g++-mingw-w64-x86-64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# Another MinGW-w64 installation can be chosen with -DMINGW_PREFIX=...
set(MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet that prefixes the MinGW-w64 tools")

# The POSIX-thread compiler first: its std::thread runs the run's workers
# (the win32-thread one has none before GCC 13). Its threading library
# is linked in statically like the rest of the runtime.
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_PREFIX}-g++-posix ${MINGW_PREFIX}-g++ ${MINGW_PREFIX}-g++-win32)
find_program(CMAKE_AR NAMES ${MINGW_PREFIX}-gcc-ar ${MINGW_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${MINGW_PREFIX}-gcc-ranlib ${MINGW_PREFIX}-ranlib)
find_program(CMAKE_STRIP NAMES ${MINGW_PREFIX}-strip)

# Headers and libraries come from the target's own tree, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and the threading library go into the program, not into
# DLLs beside it (.ci/run checks its imports).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
