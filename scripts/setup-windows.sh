#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its Wine test run need: the
# MinGW-w64 cross compiler (win32 thread model; the posix model's runtime
# DLLs too, which the tests load into a shell beside the module), clang, lld
# and LLVM's tools
# for the code built in Microsoft's C++ ABI, 32-bit Wine, and static zlib,
# libpng and GoogleTest cross-built from Debian's own sources into the build
# tree, and static libspng for the benchmark. Quick when everything is
# already there.
#
# Usage: scripts/setup-windows.sh [PREFIX]   (default: build/win32-deps/prefix)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build/win32-deps/prefix}
work=$(dirname "$prefix")
toolchain=$root/cmake/mingw-i686.cmake
gtest_port=$root/scripts/gtest-win32-port.h

packages=(cmake make dpkg-dev libgtest-dev g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-posix-runtime clang lld llvm wine wine32:i386
  python3-pefile)

# How zlib and libpng are compiled for the DLL, chosen by timing the DLL under
# Wine (README, Benchmarks): -O3 with SSE2 for both, libpng's own SSE2 filter
# code, and GCC's loop vectoriser for libpng's row transformations but not
# for zlib, whose inflate it slows down. scripts/bench-windows.sh builds other
# sets through these variables to compare them; the stamp below rebuilds on
# any change.
zlib_cflags=${VX_ZLIB_CFLAGS:--O3 -msse2 -fno-tree-vectorize}
png_cflags=${VX_PNG_CFLAGS:--O3 -msse2}
png_sse=${VX_PNG_SSE:-on}
# Stack protection for both, with the DLL's own guard and failure
# (platform/mingw/StackGuard.cpp; the static archives only reference them).
# No _FORTIFY_SOURCE: its checked copies cost libpng's de-interlacing a
# fifth of its time.
protect_cflags=${VX_DEPS_PROTECT-"-fstack-protector-strong"}

me=setup-windows
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

# ---- Packages -------------------------------------------------------------
deps_stamp=$prefix/.vximppng-deps
deps_key="zlib libpng1.6 libspng googletest [$zlib_cflags] [$png_cflags] sse=$png_sse [$protect_cflags] $(sha1sum "$0" "$root/scripts/lib.sh" "$toolchain" "$gtest_port" | cut -c1-40 | tr '\n' ' ')"
deps_ready=no
[ -f "$deps_stamp" ] && [ "$(cat "$deps_stamp")" = "$deps_key" ] && deps_ready=yes

# Wine's 32-bit half needs the i386 architecture; building the libraries
# needs Debian's source entries.
want_src=no
[ $deps_ready = yes ] || want_src=yes
want_i386=yes want_src=$want_src install_missing "${packages[@]}"
[ $deps_ready = yes ] && exit 0

# ---- Static zlib, libpng, libspng and GoogleTest for Windows --------------
echo "setup-windows: cross-building zlib, libpng, libspng and GoogleTest into $prefix"
rm -rf "$work/src" "$work/obj" "$prefix"
mkdir -p "$work/src" "$work/obj" "$prefix/include" "$prefix/lib"
fetch_source zlib
fetch_source libpng1.6
fetch_source libspng
zlib_src=$(source_dir zlib)
png_src=$(source_dir libpng1.6)
spng_src=$(source_dir libspng)

# Unwind information in both C libraries: the module's error function throws a
# C++ exception through libpng's frames. No build path reaches the objects.
cross=(-G "Unix Makefiles" -Wno-deprecated -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVX_WIN32_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_C_FLAGS="-fexceptions -ffile-prefix-map=$work=.")
# A library's own flags replace CMake's release flags (-O3); NDEBUG stays.
release_flags() { echo "-DCMAKE_C_FLAGS_RELEASE=$1 $protect_cflags -DNDEBUG"; }

build_static_zlib "$zlib_src" "$work/obj/zlib" "$prefix" "${cross[@]}" "$(release_flags "$zlib_cflags")"

# libpng 1.6.39 compiles its SSE2 code only for processors named x86, i86 or
# x86_64, never for the toolchain's i686: widen its pattern in our copy.
sed -i 's/MATCHES "^i?86"/MATCHES "^i.?86"/' "$png_src/CMakeLists.txt"
png_nm=""
[ "$png_sse" = on ] && png_nm=i686-w64-mingw32-nm
build_static_libpng "$png_src" "$work/obj/libpng" "$prefix" "$png_nm" "${cross[@]}" \
  "$(release_flags "$png_cflags")" -DPNG_INTEL_SSE="$png_sse" \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

# libspng, static, for the benchmark alone (vxbench's spng path; the DLL and
# the package never use it), over the zlib above. It gets exactly libpng's
# flags (-O3 -msse2 as shipped, the stack protector, NDEBUG) and its own SSE2
# filter code when libpng has its own, so that the benchmark compares the two
# decoders compiled alike (Debian's own build leaves libspng's SIMD code
# off). Its static target reaches the shared one's include folder, so both
# are configured and only the static archive is built; its header declares
# the functions for a static library only under SPNG_STATIC, which the
# benchmark defines.
cmake -S "$spng_src" -B "$work/obj/libspng" "${cross[@]}" "$(release_flags "$png_cflags")" \
  -DENABLE_OPT="$png_sse" -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
cmake --build "$work/obj/libspng" -j "$(nproc)" --target spng_static >/dev/null
cp "$work/obj/libspng/libspng_static.a" "$prefix/lib/"
cp "$spng_src/spng/spng.h" "$prefix/include/"

# The licence texts the package ships beside the DLL, from the sources built.
for lib in zlib:"$zlib_src" libpng:"$png_src"; do
  mkdir -p "$prefix/share/licenses/${lib%%:*}"
  cp "${lib#*:}/LICENSE" "$prefix/share/licenses/${lib%%:*}/LICENSE"
done

# GoogleTest from a copy whose port customisation replaces what it takes from
# std::mutex, which the win32 thread model lacks (gtest-win32-port.h).
cp -r /usr/src/googletest "$work/src/googletest"
cp "$gtest_port" "$work/src/googletest/googletest/include/gtest/internal/custom/gtest-port.h"
build_googletest "$work/src/googletest" "$work/obj/googletest" "$prefix" "${cross[@]}" -DCMAKE_CXX_FLAGS=-fexceptions

rm -rf "$work/obj"
echo "$deps_key" >"$deps_stamp"
echo "setup-windows: done"
