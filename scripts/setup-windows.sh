#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its Wine test run need: the
# MinGW-w64 cross compiler (posix thread model), clang, lld and LLVM's tools
# for the code built in Microsoft's C++ ABI, 32-bit Wine, and static zlib,
# libpng and GoogleTest cross-built from Debian's own sources into the build
# tree. Quick when everything is already there.
#
# Usage: scripts/setup-windows.sh [PREFIX]   (default: build/win32-deps/prefix)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build/win32-deps/prefix}
work=$(dirname "$prefix")
toolchain=$root/cmake/mingw-i686.cmake
jobs=$(nproc)

packages=(cmake make dpkg-dev libgtest-dev g++-mingw-w64-i686-posix clang lld llvm wine wine32:i386)

me=setup-windows
# shellcheck source=debian-sources.sh
source "$root/scripts/debian-sources.sh"

# ---- Packages -------------------------------------------------------------
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
i386=yes
dpkg --print-foreign-architectures | grep -qx i386 || i386=no
deps_stamp=$prefix/.vximppng-deps
deps_key="zlib libpng1.6 googletest $(sha1sum "$0" "$toolchain" | cut -c1-40 | tr '\n' ' ')"
deps_ready=no
[ -f "$deps_stamp" ] && [ "$(cat "$deps_stamp")" = "$deps_key" ] && deps_ready=yes

if [ ${#missing[@]} -gt 0 ] || [ $i386 = no ] || { [ $deps_ready = no ] && ! has_deb_src; }; then
  wanted=("${missing[@]}")
  [ $i386 = yes ] || wanted+=("the i386 architecture")
  has_deb_src || wanted+=("deb-src entries")
  need_root "missing: ${wanted[*]}"
  export DEBIAN_FRONTEND=noninteractive
  [ $i386 = yes ] || dpkg --add-architecture i386
  has_deb_src || write_deb_src
  apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi
[ $deps_ready = yes ] && exit 0

# ---- Static zlib, libpng and GoogleTest for Windows -----------------------
echo "setup-windows: cross-building zlib, libpng and GoogleTest into $prefix"
rm -rf "$work/src" "$work/obj" "$prefix"
mkdir -p "$work/src" "$work/obj" "$prefix/include" "$prefix/lib"
fetch_source zlib
fetch_source libpng1.6
zlib_src=$(find "$work/src" -maxdepth 1 -type d -name 'zlib-*' | head -n1)
png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)

# Unwind information in both C libraries: the module's error function throws a
# C++ exception through libpng's frames.
cross=(-G "Unix Makefiles" -Wno-deprecated -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVX_WIN32_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-fexceptions -DCMAKE_INSTALL_PREFIX="$prefix")

cmake -S "$zlib_src" -B "$work/obj/zlib" "${cross[@]}" >/dev/null
cmake --build "$work/obj/zlib" -j "$jobs" --target zlibstatic >/dev/null
# Only the static archive, under the name a static zlib has: with no import
# library beside it nothing can link zlib dynamically by mistake.
cp "$work/obj/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
cp "$zlib_src/zlib.h" "$work/obj/zlib/zconf.h" "$prefix/include/"

cmake -S "$png_src" -B "$work/obj/libpng" "${cross[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
cmake --build "$work/obj/libpng" -j "$jobs" --target install >/dev/null

cmake -S /usr/src/googletest -B "$work/obj/googletest" "${cross[@]}" \
  -DCMAKE_CXX_FLAGS=-fexceptions -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
cmake --build "$work/obj/googletest" -j "$jobs" --target install >/dev/null

rm -rf "$work/obj"
echo "$deps_key" >"$deps_stamp"
echo "setup-windows: done"
