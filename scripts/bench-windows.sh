#!/usr/bin/env bash
# Times the Windows DLL under Wine with the benchmark program of
# scripts/bench.sh built for Windows (bench/, vxbench.exe): the filter through
# vxapi against bare libpng of the same static build, from the file and from
# memory, against the peers (libspng, cross-built beside it, and stb_image),
# and other builds of the DLL beside the shipped one.
#
# Each set is the preset win32 with its own CMake options, in its own build
# tree build/bench-win32/NAME over the dependencies of
# scripts/setup-windows.sh. The first set is the shipped build; one process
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

# NAME|the module's own CMake options. read-all and map-all read every file
# or map every file (VX_READ_LIMIT), to compare the two ways of getting a
# file at every size.
sets=(
  "shipped|"
  "read-all|-DVX_READ_LIMIT=2147483647"
  "map-all|-DVX_READ_LIMIT=0"
)

"$root/scripts/setup-windows.sh"
modules=()
for set in "${sets[@]}"; do
  IFS='|' read -r name options <<<"$set"
  if [ $# -gt 0 ] && [ "$name" != shipped ] && [[ $wanted != *" $name "* ]]; then
    continue
  fi
  echo "=== $name${options:+: $options} ==="
  # shellcheck disable=SC2086  # the options are words
  cmake -S "$root" --preset win32 -B "$out/$name" -DVX_BUILD_TESTS=OFF $options >/dev/null
  cmake --build "$out/$name" -j "$jobs" --target vxbench >/dev/null
  modules+=("--vx_module=$out/$name/bin/vximppng.dll=$name")
done

use_wine_prefix "$out/wineprefix"
echo "=== timing under $(wine --version) ==="
wine "$out/shipped/bin/vxbench.exe" --vx_rounds="$rounds" --vx_table="$out/table.md" "${modules[@]}"
