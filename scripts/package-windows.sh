#!/usr/bin/env bash
# Builds the Windows release package, build/dist/vximppng-VERSION-win32.zip:
# a clean release build of vximppng.dll (build/package), stripped, with
# README.txt, the licence texts of libpng and zlib and SHA-256 sums
# (packaging/make_package.py).
#
# Usage: scripts/package-windows.sh [--check]
#   --check: build the package a second time from another clean tree
#   (build/package-check) and fail unless both zips are the same bytes, and
#   unless the shipped DLL is the tested one of build/win32, stripped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$root/build/win32-deps/prefix
jobs=$(nproc)
triple=i686-w64-mingw32

"$root/scripts/setup-windows.sh" "$prefix"

# package BUILD DIST: a clean build tree and the package made from it.
package() {
  local build=$1 dist=$2
  rm -rf "$build" "$dist"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DVX_WIN32_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DVX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target vximppng >/dev/null
  /usr/bin/python3 "$root/packaging/make_package.py" --build "$build" --prefix "$prefix" \
    --out "$dist" --strip "$triple-strip" --objdump "$triple-objdump"
}

zip=$(package "$root/build/package" "$root/build/dist")
echo "package-windows: $zip"
[ "${1:-}" = --check ] || exit 0

again=$(package "$root/build/package-check" "$root/build/dist-check")
cmp "$zip" "$again"
echo "package-windows: a second clean build made the same bytes"
tested=$root/build/win32/bin/vximppng.dll
SOURCE_DATE_EPOCH=0 "$triple-strip" --strip-all -o "$root/build/dist-check/tested.dll" "$tested"
cmp "$root/build/package/vximppng-stripped.dll" "$root/build/dist-check/tested.dll"
echo "package-windows: it ships the DLL the tests ran, stripped"
rm -rf "$root/build/package-check" "$root/build/dist-check"
