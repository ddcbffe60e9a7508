#!/usr/bin/env bash
# Sets up and builds the fuzz configuration: zlib and libpng built from
# Debian's own source packages with the same instrumentation as the project
# (libFuzzer coverage, AddressSanitizer, UndefinedBehaviorSanitizer), so that
# the fuzzer sees inside libpng, then the project with VX_FUZZ=ON over them.
# Against the uninstrumented system libpng the fuzzer would see almost none
# of the PNG paths. Quick when everything is already there.
#
# Usage: fuzz/configure.sh [BUILD_DIR [TARGET...]]
#   BUILD_DIR defaults to build/fuzz; with TARGETs only those are built
#   (e.g. the fuzzers and replay programs), else everything.
# Needs clang and libclang-rt-14-dev (installed when missing, as root) and
# deb-src entries for the machine's archives (written the way the Windows
# build writes them, when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/fuzz}")
[ $# -gt 0 ] && shift
targets=("$@")
work=$build/deps
prefix=$work/prefix
jobs=$(nproc)

# Debian's sources are fetched exactly as the Windows build fetches them.
me=fuzz/configure
# shellcheck source=../scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"

missing=()
for package in clang libclang-rt-14-dev cmake make dpkg-dev libgtest-dev; do
  installed "$package" || missing+=("$package")
done
stamp=$prefix/.vximppng-fuzz-deps
key="zlib libpng1.6 $(sha1sum "$0" | cut -c1-40)"
ready=no
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && ready=yes

if [ ${#missing[@]} -gt 0 ] || { [ $ready = no ] && ! has_deb_src; }; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz/configure: missing ${missing[*]:-deb-src entries}; run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  has_deb_src || write_deb_src
  apt-get update -q
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

export CC=clang CXX=clang++
instrument="-g -O1 -fno-omit-frame-pointer -fexceptions -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"

if [ $ready = no ]; then
  echo "fuzz/configure: building instrumented zlib and libpng into $prefix"
  rm -rf "$work"
  mkdir -p "$work/src" "$work/obj" "$prefix/include" "$prefix/lib"
  fetch_source zlib
  fetch_source libpng1.6
  zlib_src=$(find "$work/src" -maxdepth 1 -type d -name 'zlib-*' | head -n1)
  png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
  common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$instrument"
    -DCMAKE_INSTALL_PREFIX="$prefix")

  # zlib's own configure (its CMake file wants Windows resources that Debian's
  # source leaves out). Only the static archive: nothing can pick up a shared
  # zlib by mistake.
  (cd "$zlib_src" && CFLAGS="$instrument" ./configure --static --prefix="$prefix" >/dev/null &&
    make -j "$jobs" libz.a >/dev/null)
  cp "$zlib_src/libz.a" "$prefix/lib/libz.a"
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$prefix/include/"

  cmake -S "$png_src" -B "$work/obj/libpng" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
  cmake --build "$work/obj/libpng" -j "$jobs" --target install >/dev/null
  rm -rf "$work/obj"
  echo "$key" >"$stamp"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
echo "fuzz/configure: fuzz build ready in $build"
