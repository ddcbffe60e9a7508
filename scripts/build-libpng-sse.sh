#!/usr/bin/env bash
# Builds libpng from Debian's source package with its SSE2 filter code turned
# on (Debian's binary package has none) as a static, position-independent
# library into the dependency prefix of the preset sse (CMakePresets.json,
# build/sse-deps), which configures the optimised build over it. Quick when
# it is already there.
#
# Usage: scripts/build-libpng-sse.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=build-libpng-sse
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

prefix=$(preset_value sse VX_DEPS_PREFIX)
work=$(dirname "$prefix")
key=$(deps_key "libpng1.6")
deps_ready "$key" && exit 0

want_src=yes install_missing cmake make dpkg-dev
deps_begin
fetch_source libpng1.6
build_static_libpng "$(source_dir libpng1.6)" "$work/obj" "$prefix" nm -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DPNG_HARDWARE_OPTIMIZATIONS=ON -DPNG_INTEL_SSE=on
deps_done "$key"
echo "$me: libpng with SSE2 filters in $prefix"
