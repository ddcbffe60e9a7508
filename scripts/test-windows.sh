#!/usr/bin/env bash
# Builds the 32-bit Windows DLL, the stand-in shell and the tests with the
# MinGW-w64 cross compiler and runs the tests under Wine, in build/win32.
# Installs the toolchain and dependencies first (scripts/setup-windows.sh).
#
# Usage: scripts/test-windows.sh [LINUX_BUILD]
#   LINUX_BUILD: a Linux build tree (with bin/vxshell) whose output the Windows
#   shell's must match byte for byte on the bundled sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win32
jobs=$(nproc)
linux_build=${1:-}
me=test-windows
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

"$root/scripts/setup-windows.sh"

# The presets win32 and win32-gnu (CMakePresets.json) over the dependencies
# setup-windows.sh built.
configure=()
if [ -n "$linux_build" ]; then
  configure+=(-DVX_LINUX_SHELL="$linux_build/bin/vxshell")
fi
cmake -S "$root" --preset win32 "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

# The gnu variant, for a shell built with MinGW-w64 GCC: the module, the API
# library, the shell and the end-to-end tests that catch its exception, in
# the same Wine prefix.
gnu=$root/build/win32-gnu
cmake -S "$root" --preset win32-gnu "${configure[@]}" >/dev/null
cmake --build "$gnu" -j "$jobs" --target vximppng vxapi vxshell module_tests

# One Wine prefix for the build tree, made once, and its server kept running
# for the whole run.
use_wine_prefix "$build/wineprefix"

ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs"
echo "=== the gnu variant ==="
ctest --test-dir "$gnu" -R '^(module_|shell_)' --output-on-failure --timeout 600 -j "$jobs"
