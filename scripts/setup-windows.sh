#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its Wine test run need: the
# MinGW-w64 cross compiler (win32 thread model; the posix model's runtime
# DLLs too, which the tests load into a shell beside the module), clang, lld
# and LLVM's tools
# for the code built in Microsoft's C++ ABI, 32-bit Wine, and static zlib,
# libpng, libdeflate and GoogleTest cross-built from Debian's own sources
# into the build tree, and static libspng for the benchmark. Quick when everything is
# already there.
#
# The prefix is the win32 preset's (CMakePresets.json, build/win32-deps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-i686.cmake
gtest_port=$root/tests/win32/gtest-port.h
me=setup-windows
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

packages=(cmake make dpkg-dev libgtest-dev g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-posix-runtime clang lld llvm wine wine32:i386
  python3-pefile)

# How zlib and libpng are compiled for the DLL, chosen by timing the DLL under
# Wine (docs/benchmarks.md): -O3 with SSE2 for both, libpng's own SSE2 filter
# code, and GCC's loop vectoriser for libpng's row transformations but not
# for zlib, whose inflate it slows down; libdeflate, the other inflater, as
# zlib. Stack protection for all three, with the
# DLL's own guard and failure (platform/mingw/StackGuard.cpp; the static
# archives only reference them). No _FORTIFY_SOURCE: its checked copies cost
# libpng's de-interlacing a fifth of its time.
zlib_cflags="-O3 -msse2 -fno-tree-vectorize"
png_cflags="-O3 -msse2"
protect_cflags="-fstack-protector-strong"

# ---- Packages -------------------------------------------------------------
prefix=$(preset_value win32 VX_DEPS_PREFIX)
work=$(dirname "$prefix")
key=$(deps_key "zlib libpng1.6 libdeflate libspng googletest" "$toolchain" "$gtest_port")

# Wine's 32-bit half needs the i386 architecture; building the libraries
# needs Debian's source entries.
want_src=yes
deps_ready "$key" && want_src=no
want_i386=yes want_src=$want_src install_missing "${packages[@]}"
deps_ready "$key" && exit 0

# ---- Static zlib, libpng, libspng and GoogleTest for Windows --------------
echo "setup-windows: cross-building zlib, libpng, libdeflate, libspng and GoogleTest into $prefix"
deps_begin
fetch_source zlib
fetch_source libpng1.6
fetch_source libdeflate
fetch_source libspng
zlib_src=$(source_dir zlib)
png_src=$(source_dir libpng1.6)
deflate_src=$(source_dir libdeflate)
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
build_static_libpng "$png_src" "$work/obj/libpng" "$prefix" i686-w64-mingw32-nm "${cross[@]}" \
  "$(release_flags "$png_cflags")" -DPNG_INTEL_SSE=on \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

# libdeflate with zlib's flags, in its own makefile's terms: the same
# unwind information, prefix map, stack protector and NDEBUG.
build_static_libdeflate "$deflate_src" i686-w64-mingw32-gcc i686-w64-mingw32-ar \
  "-fexceptions -ffile-prefix-map=$work=. $zlib_cflags $protect_cflags -DNDEBUG" "$prefix"

# libspng, static, for the benchmark alone (vxbench's spng path; the DLL and
# the package never use it), over the zlib above. It gets exactly libpng's
# flags (-O3 -msse2 as shipped, the stack protector, NDEBUG) and its own SSE2
# filter code, as libpng has its own, so that the benchmark compares the two
# decoders compiled alike (Debian's own build leaves libspng's SIMD code
# off). Its static target reaches the shared one's include folder, so both
# are configured and only the static archive is built; its header declares
# the functions for a static library only under SPNG_STATIC, which the
# benchmark defines.
cmake -S "$spng_src" -B "$work/obj/libspng" "${cross[@]}" "$(release_flags "$png_cflags")" \
  -DENABLE_OPT=on -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
cmake --build "$work/obj/libspng" -j "$(nproc)" --target spng_static >/dev/null
cp "$work/obj/libspng/libspng_static.a" "$prefix/lib/"
cp "$spng_src/spng/spng.h" "$prefix/include/"

# The licence texts the package ships beside the DLL, from the sources built.
for lib in zlib:"$zlib_src/LICENSE" libpng:"$png_src/LICENSE" libdeflate:"$deflate_src/COPYING"; do
  mkdir -p "$prefix/share/licenses/${lib%%:*}"
  cp "${lib#*:}" "$prefix/share/licenses/${lib%%:*}/LICENSE"
done

# GoogleTest from a copy whose port customisation replaces what it takes from
# std::mutex, which the win32 thread model lacks (tests/win32/gtest-port.h).
cp -r /usr/src/googletest "$work/src/googletest"
cp "$gtest_port" "$work/src/googletest/googletest/include/gtest/internal/custom/gtest-port.h"
build_googletest "$work/src/googletest" "$work/obj/googletest" "$prefix" "${cross[@]}" -DCMAKE_CXX_FLAGS=-fexceptions

deps_done "$key"
echo "setup-windows: done"
