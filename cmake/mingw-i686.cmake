# Cross-compiling for 32-bit Windows (i686) with Debian's MinGW-w64 toolchain,
# win32 thread model: its libstdc++ is built on Win32 calls alone, so the DLL
# links no threads library (no process-wide exception handler, no
# thread-control imports). It has no std::mutex or std::thread; our code locks
# and starts threads through platform/ instead. Used for our own build and for
# the static zlib, libpng and GoogleTest it links.
#
# VX_WIN32_PREFIX (cache or environment): the folder our cross-built
# dependencies are installed in; it is searched beside the toolchain's sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)

if(NOT VX_WIN32_PREFIX AND DEFINED ENV{VX_WIN32_PREFIX})
  set(VX_WIN32_PREFIX "$ENV{VX_WIN32_PREFIX}")
endif()

# Headers, libraries and packages come from the toolchain's sysroot and our
# dependency prefix, never from the build machine; programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VX_MINGW_TRIPLE} ${VX_WIN32_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
