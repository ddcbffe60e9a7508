# The 32-bit Windows build (MinGW-w64, cmake/mingw-i686.cmake), one file per
# job: the exception ABI of the module's failures, how each image links its
# runtime and what it runs first, its hardening, running the programs under
# Wine, import libraries of DLLs built elsewhere, and what the shipped images
# carry besides their code. The tests' own differences under Wine are in
# tests/win32/WineDifferences.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsExceptions.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsRuntime.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsHardening.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WineEmulator.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ImportLibrary.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsRelease.cmake)
