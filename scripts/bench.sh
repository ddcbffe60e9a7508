#!/usr/bin/env bash
# Builds the optimised tree and runs the decode benchmark: every input along
# every path (the module's filter, our decoder, bare libpng, libspng,
# stb_image, memcpy, open and map, the output alone), side by side in one
# process with the paths interleaved at random in every round, so that the
# ratios hold on a noisy machine. Prints the table of medians and writes it to
# build/PRESET/bench-table.md. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --vx_filter='png/photo'
# VX_BENCH_ROUNDS and VX_BENCH_SAMPLE (seconds a sample lasts at least) set
# the effort; the defaults take a few minutes. VX_BENCH_PRESET=sse times the
# build over libpng with its SSE2 filter code (scripts/build-libpng-sse.sh)
# instead of the preset release. scripts/bench-windows.sh runs the same
# program built for Windows under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${VX_BENCH_PRESET:-release}
dir=$root/build/$preset

"$root/scripts/setup-deps.sh"
[ "$preset" != sse ] || "$root/scripts/build-libpng-sse.sh"
cmake -S "$root" --preset "$preset" -DVX_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vxbench

exec "$dir/bin/vxbench" \
  --vx_rounds="${VX_BENCH_ROUNDS:-11}" \
  --vx_sample="${VX_BENCH_SAMPLE:-0.03}" \
  --vx_table="$dir/bench-table.md" \
  "$@"
