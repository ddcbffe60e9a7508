# Running the Windows build's programs under Wine: the emulator of every
# program target.

# Programs run under 32-bit Wine, headless, in a prefix of this build tree.
# scripts/test-windows.sh creates the prefix and keeps one wineserver running
# for the whole test run; without it each program starts its own.
find_program(VX_WINE wine REQUIRED)
set(VX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${VX_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${VX_WINE})
