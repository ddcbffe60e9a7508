#!/usr/bin/env bash
# Builds the optimised tree and runs the decode benchmark: every input along
# every path (the module's filter, our decoder, bare libpng, libspng,
# stb_image, memcpy, open and map, the output alone), side by side in one
# process with the paths interleaved at random in every round, so that the
# ratios hold on a noisy machine. Prints the table of medians and writes it to
# build/release/bench-table.md. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --vx_filter='png/photo'
# VX_BENCH_ROUNDS and VX_BENCH_SAMPLE (seconds a sample lasts at least) set
# the effort; the defaults take a few minutes. scripts/bench-windows.sh runs
# the same program built for Windows under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VX_BENCH_BUILD_DIR:-$root/build/release}

"$root/scripts/setup-deps.sh"
cmake -S "$root" --preset release -B "$dir" -DVX_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vxbench

exec "$dir/bin/vxbench" \
  --vx_rounds="${VX_BENCH_ROUNDS:-11}" \
  --vx_sample="${VX_BENCH_SAMPLE:-0.03}" \
  --vx_table="$dir/bench-table.md" \
  "$@"
