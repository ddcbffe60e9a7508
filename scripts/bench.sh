#!/usr/bin/env bash
# Builds the optimised tree and runs the decode benchmarks: every input along
# every path (the module's filter, our decoder, bare libpng, libspng,
# stb_image, memcpy, open and map), side by side in one process with the
# repetitions interleaved at random, so that the ratios hold on a noisy
# machine. Prints the table of medians and writes it to
# build/release/bench-table.md. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='png/photo'
# VX_BENCH_REPETITIONS and VX_BENCH_MIN_TIME (seconds per repetition) set the
# effort; the defaults take a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VX_BENCH_BUILD_DIR:-$root/build/release}

"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vxbench

exec "$dir/bin/vxbench" \
  --benchmark_repetitions="${VX_BENCH_REPETITIONS:-11}" \
  --benchmark_min_time="${VX_BENCH_MIN_TIME:-0.03}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --vx_table="$dir/bench-table.md" \
  "$@"
