#!/usr/bin/env bash
# Builds libpng from Debian's source package with its SSE2 filter code turned
# on (Debian's binary package has none) as a static, position-independent
# library into PREFIX, for -DVX_LIBPNG_SSE2=ON. Quick when it is already there.
#
# Usage: scripts/build-libpng-sse.sh PREFIX
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "$1")
work=$(dirname "$prefix")
me=build-libpng-sse
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

stamp=$prefix/.vximppng-libpng-sse
key="libpng1.6 $(sha1sum "$0" "$root/scripts/lib.sh" | cut -c1-40 | tr '\n' ' ')"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && exit 0

want_src=yes install_missing dpkg-dev

rm -rf "$work/src" "$work/obj" "$prefix"
mkdir -p "$work/src" "$work/obj"
fetch_source libpng1.6
build_static_libpng "$(source_dir libpng1.6)" "$work/obj" "$prefix" nm -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DPNG_HARDWARE_OPTIMIZATIONS=ON -DPNG_INTEL_SSE=on
echo "$key" >"$stamp"
echo "$me: libpng with SSE2 filters in $prefix"
