#!/usr/bin/env bash
# Builds the Windows release package, build/dist/vximppng-VERSION-win32.zip:
# a clean release build of vximppng.dll (build/package), stripped, with
# README.txt, the licence texts of libpng and zlib, the theme checker in
# tools/ (vxshell.exe and its vxapi.dll) and SHA-256 sums
# (packaging/make_package.py).
#
# Usage: scripts/package-windows.sh [--check]
#   --check: build the package a second time from another clean tree
#   (build/package-check) and fail unless both zips are the same bytes, and
#   unless the shipped DLL is the tested one of build/win32, stripped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
triple=i686-w64-mingw32
me=package-windows
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

"$root/scripts/setup-windows.sh"
prefix=$(preset_value win32 VX_DEPS_PREFIX)

# package BUILD DIST: a clean build tree and the package made from it.
package() {
  local build=$1 dist=$2
  rm -rf "$build" "$dist"
  cmake -S "$root" --preset win32 -B "$build" -DVX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target vximppng vxshell >/dev/null
  /usr/bin/python3 -B "$root/packaging/make_package.py" --build "$build" --prefix "$prefix" \
    --out "$dist" --strip "$triple-strip"
}

zip=$(package "$root/build/package" "$root/build/dist")
echo "package-windows: $zip"
[ "${1:-}" = --check ] || exit 0

# The packager refuses the shell's library's name beside the module.
if /usr/bin/python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import make_package
make_package.check_layout([("vximppng.dll", b""), ("vxapi.dll", b"")])' "$root/packaging" 2>/dev/null; then
  echo "package-windows: a vxapi.dll at the top level was let through"
  exit 1
fi

again=$(package "$root/build/package-check" "$root/build/dist-check")
cmp "$zip" "$again"
echo "package-windows: a second clean build made the same bytes"
tested=$root/build/win32/bin/vximppng.dll
SOURCE_DATE_EPOCH=0 "$triple-strip" --strip-all -o "$root/build/dist-check/tested.dll" "$tested"
cmp "$root/build/package/vximppng-stripped.dll" "$root/build/dist-check/tested.dll"
echo "package-windows: it ships the DLL the tests ran, stripped"
# The checker as a user runs it: from the unpacked package, with the module
# one folder up, under Wine (the prefix of scripts/test-windows.sh), must
# print the bundled theme's summary line (samples/theme.summary).
unpacked=$root/build/dist-check/unpacked
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
use_wine_prefix "$root/build/win32/wineprefix"
checked=$(cd "$root" && wine "$unpacked"/vximppng-*/tools/vxshell.exe check samples/theme |
  tr -d '\r' | tail -1 || true)
[ "$checked" = "$(cat "$root/samples/theme.summary")" ] || {
  echo "package-windows: the packaged checker printed: $checked"
  exit 1
}
echo "package-windows: the packaged checker checks the samples with the packaged module"
rm -rf "$root/build/package-check" "$root/build/dist-check"
