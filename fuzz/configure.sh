#!/usr/bin/env bash
# Sets up and builds the fuzz configuration: zlib, libpng and libdeflate
# built from Debian's own source packages with the same instrumentation as
# the project (libFuzzer coverage, AddressSanitizer,
# UndefinedBehaviorSanitizer), so that the fuzzer sees inside libpng and
# libdeflate, then the project with VX_FUZZ=ON over them.
# Against the uninstrumented system libpng the fuzzer would see almost none
# of the PNG paths. Quick when everything is already there.
#
# Usage: fuzz/configure.sh [--arch ARCH] [BUILD_DIR [TARGET...]]
#   The preset fuzz (CMakePresets.json), or for ARCH i386 fuzz-i386, over the
#   dependencies it names (build/fuzz-deps, build/fuzz-i386-deps).
#   BUILD_DIR defaults to the preset's (build/fuzz, build/fuzz-i386); with
#   TARGETs only those are built (e.g. the fuzzers and replay programs), else
#   everything.
#   ARCH is x86_64 (the default) or i386: everything compiled with the
#   preset's machine flags (-m32 -msse2, as the 32-bit Windows DLL is), over
#   Debian's i386 C and C++ libraries and clang's i386 runtimes, with
#   GoogleTest built the same way from Debian's source, so that the whole
#   suite runs in this build too.
# Needs clang and libclang-rt-14-dev (installed when missing, as root) and
# deb-src entries for the machine's archives (written the way the Windows
# build writes them, when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=x86_64
if [ "${1:-}" = --arch ]; then
  arch=${2:?fuzz/configure: --arch needs x86_64 or i386}
  shift 2
fi
# Debian's sources are fetched and built exactly as the Windows build's are.
me=fuzz/configure
# shellcheck source=../scripts/lib.sh
source "$root/scripts/lib.sh"

# i386 is multilib: Debian's 32-bit C library, libstdc++ and libgcc beside
# the 64-bit ones, and the i386 kernel headers, for which dpkg needs the i386
# architecture.
packages=(clang libclang-rt-14-dev cmake make dpkg-dev libgtest-dev)
want_i386=no
case $arch in
  x86_64) preset=fuzz ;;
  i386)
    preset=fuzz-i386
    packages+=(libc6-dev-i386 lib32stdc++-12-dev lib32gcc-12-dev linux-libc-dev:i386)
    want_i386=yes
    ;;
  *) echo "fuzz/configure: unknown architecture $arch (x86_64 or i386)" >&2; exit 2 ;;
esac
build=$(realpath -m "${1:-$root/build/$preset}")
[ $# -gt 0 ] && shift
targets=("$@")
jobs=$(nproc)

# machine: the preset's code generation flags, for every compiler and linker
# call of the dependencies too.
prefix=$(preset_value "$preset" VX_DEPS_PREFIX)
work=$(dirname "$prefix")
machine=$(preset_value "$preset" VX_MACHINE_FLAGS)
key=$(deps_key "zlib libpng1.6 libdeflate [$machine]")

# Building the libraries needs Debian's source entries.
want_src=yes
deps_ready "$key" && want_src=no
want_i386=$want_i386 want_src=$want_src install_missing "${packages[@]}"

export CC=clang CXX=clang++
instrument="-g -O1 -fno-omit-frame-pointer -fexceptions -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all $machine"

if ! deps_ready "$key"; then
  echo "fuzz/configure: building instrumented zlib, libpng and libdeflate into $prefix"
  deps_begin
  fetch_source zlib
  fetch_source libpng1.6
  fetch_source libdeflate
  zlib_src=$(source_dir zlib)
  png_src=$(source_dir libpng1.6)
  deflate_src=$(source_dir libdeflate)
  common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$instrument"
    -DCMAKE_INSTALL_PREFIX="$prefix")

  build_static_zlib "$zlib_src" "$work/obj/zlib" "$prefix" "${common[@]}"

  # With the SSE2 filter code, as in the Windows DLL (on i386 only with -msse2).
  build_static_libpng "$png_src" "$work/obj/libpng" "$prefix" nm "${common[@]}" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

  build_static_libdeflate "$deflate_src" clang ar "$instrument" "$prefix"

  # On i386 the system's GoogleTest is of the wrong architecture: Debian's
  # source of it (libgtest-dev), built the same way, uninstrumented.
  if [ "$arch" = i386 ]; then
    build_googletest /usr/src/googletest "$work/obj/googletest" "$prefix" -G "Unix Makefiles" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$machine" -DCMAKE_CXX_FLAGS="$machine"
  fi
  deps_done "$key"
fi

cmake -S "$root" --preset "$preset" -B "$build" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
echo "fuzz/configure: fuzz build ready in $build"
