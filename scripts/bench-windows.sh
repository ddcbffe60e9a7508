#!/usr/bin/env bash
# Times the Windows DLL under Wine with the benchmark program of
# scripts/bench.sh built for Windows (bench/, vxbench.exe): the filter through
# vxapi against bare libpng of the same static build, from the file and from
# memory, against the peers (libspng, cross-built beside it, and stb_image),
# and the DLL built over zlib and libpng compiled in other ways.
#
# Each set of compiler flags for zlib and libpng gets its own dependency
# prefix and build tree under build/bench-win32/NAME (built once, then kept).
# The first set is the shipped one (scripts/setup-windows.sh); one process
# loads every set's DLL and times them side by side, interleaved at random,
# against the shipped build's bare libpng. The table goes to standard output
# and to build/bench-win32/table.md.
#
# Usage: scripts/bench-windows.sh [ROUNDS [NAME...]]
#   ROUNDS: rounds of every path (default 21); NAME: only these sets beside
#   the shipped one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=bench-windows
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"
out=$root/build/bench-win32
rounds=${1:-21}
shift || true
wanted=" $* "
jobs=$(nproc)

# NAME|zlib's CFLAGS|libpng's CFLAGS (replacing CMake's release flags)|
# libpng's SSE2 filters (on/off)|the module's own CMake options|zlib's and
# libpng's stack protection (off: none). Empty: scripts/setup-windows.sh's
# own choice, which the first one keeps; a set with none of the three flags
# and no protection field shares the shipped set's zlib and libpng.
# read-all and map-all read every file or map every file (VX_READ_LIMIT), to
# compare the two ways of getting a file at every size; unprotected is the
# shipped build without the stack protector anywhere.
configs=(
  "shipped||||"
  "read-all||||-DVX_READ_LIMIT=2147483647"
  "map-all||||-DVX_READ_LIMIT=0"
  "debian|-g -O2|-g -O2|off"
  "cmake-release|-O3|-O3|off"
  "sse2-o2|-O2 -msse2 -fno-tree-vectorize|-O2 -msse2|on"
  "no-filters|||off"
  "none-vectorised|-O3 -msse2 -fno-tree-vectorize|-O3 -msse2 -fno-tree-vectorize|on"
  "all-vectorised|-O3 -msse2|-O3 -msse2|on"
  "unprotected||||-DVX_STACK_PROTECTOR=OFF|off"
)

modules=()
for config in "${configs[@]}"; do
  IFS='|' read -r name zlib png sse options protect <<<"$config"
  if [ $# -gt 0 ] && [ "$name" != shipped ] && [[ $wanted != *" $name "* ]]; then
    continue
  fi
  dir=$out/$name
  echo "=== $name: zlib ${zlib:-as shipped}; libpng ${png:-as shipped}, SSE2 filters ${sse:-as shipped}${options:+; $options} ==="
  deps=$dir/deps/prefix
  if [ -z "$zlib$png$sse$protect" ] && [ "$name" != shipped ]; then
    deps=$out/shipped/deps/prefix
  else
    # protect=off sets VX_DEPS_PROTECT empty (no protection); otherwise it
    # stays unset (setup-windows.sh's own choice).
    env VX_ZLIB_CFLAGS="$zlib" VX_PNG_CFLAGS="$png" VX_PNG_SSE="$sse" ${protect:+VX_DEPS_PROTECT=} \
      "$root/scripts/setup-windows.sh" "$deps"
  fi
  # shellcheck disable=SC2086  # the options are words
  cmake -S "$root" --preset win32 -B "$dir/build" -DVX_WIN32_PREFIX="$deps" \
    -DCMAKE_PREFIX_PATH="$deps" -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON $options >/dev/null
  cmake --build "$dir/build" -j "$jobs" --target vxbench >/dev/null
  modules+=("--vx_module=$dir/build/bin/vximppng.dll=$name")
done

use_wine_prefix "$out/wineprefix"
shipped=$out/${configs[0]%%|*}/build
echo "=== timing under $(wine --version) ==="
wine "$shipped/bin/vxbench.exe" --vx_rounds="$rounds" --vx_table="$out/table.md" "${modules[@]}"
