#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its Wine test run need: the
# MinGW-w64 cross compiler (posix thread model), 32-bit Wine, and static zlib,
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

packages=(cmake make dpkg-dev libgtest-dev g++-mingw-w64-i686-posix wine wine32:i386)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-windows: $1; run this script as root" >&2
    exit 1
  fi
}

has_deb_src() {
  grep -qsE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

# Source entries for the archives this machine already uses: every enabled
# binary entry of its apt configuration, copied with Types deb-src.
write_deb_src() {
  local sources
  sources=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -n "$sources" ]; then
    # shellcheck disable=SC2086
    awk '
      function flush() {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uris != "") {
          print "Types: deb-src"; print "URIs:" uris; print "Suites:" suites
          if (components != "") print "Components:" components
          if (signed != "") print "Signed-By:" signed
          print ""
        }
        types = uris = suites = components = signed = enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { field = tolower($1); value = $0; sub(/^[^:]*:/, "", value) }
      field == "types:" { types = value }
      field == "uris:" { uris = value }
      field == "suites:" { suites = value }
      field == "components:" { components = value }
      field == "signed-by:" { signed = value }
      field == "enabled:" { enabled = tolower(value); gsub(/[[:space:]]/, "", enabled) }
      END { flush() }
    ' $sources >/etc/apt/sources.list.d/vximppng-deb-src.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list \
      >/etc/apt/sources.list.d/vximppng-deb-src.list
  fi
}

# The versions of a package's source that apt knows, newest first.
source_versions() {
  apt-cache madison "$1" | awk -F'|' '$3 ~ /Sources/ { gsub(/ /, "", $2); print $2 }' |
    sort -u | sort -r -V
}

# Unpacks Debian's source of a package into $work/src: the newest version
# first, then older ones, since a mirror may lack the sources of an update
# (a security suite's, for one) while it has the release's.
fetch_source() {
  local package=$1 version
  local versions
  versions=$(source_versions "$package")
  if [ -z "$versions" ]; then
    need_root "no source index for $package"
    apt-get update -q >/dev/null
    versions=$(source_versions "$package")
  fi
  for version in $versions; do
    if (cd "$work/src" && apt-get source -q "$package=$version" >>"$work/apt-source.log" 2>&1); then
      echo "setup-windows: $package $version"
      return 0
    fi
    find "$work/src" -maxdepth 1 -name "${package}_*" -delete
  done
  cat "$work/apt-source.log" >&2
  echo "setup-windows: no source of $package could be fetched" >&2
  exit 1
}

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
