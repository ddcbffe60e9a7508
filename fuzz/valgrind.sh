#!/usr/bin/env bash
# Runs the end-to-end tests and the replay programs under valgrind's memcheck:
# no use of uninitialised memory (every byte of every decoded picture is read
# by the replay programs' digests and by the module tests' comparisons), no
# invalid access, no leak. Then checks that every returned picture is
# determined by its file alone: the replay digests must not change when the
# heap is handed out filled with other bytes (MALLOC_PERTURB_).
#
# Usage: fuzz/valgrind.sh [BUILD_DIR]   (default build/valgrind)
# A plain build (no sanitizer) is configured and built there when missing.
# Needs valgrind (installed when missing, as root). Exits non-zero on any
# report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/valgrind}")
corpus_dir=${VX_CORPUS_DIR:-$root/../shared/corpus}
jobs=$(nproc)

if ! command -v valgrind >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "valgrind.sh: valgrind is missing; run as root or install it" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends valgrind
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "$jobs" --target module_tests fault_tests soak_tests vxshell vximppng \
  vx_replay_bitmap vx_replay_png vx_replay_auto >/dev/null

logs=$build/valgrind
rm -rf "$logs"
mkdir -p "$logs"
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
  --track-origins=yes --trace-children=yes --quiet)

inputs=("$root/fuzz/seeds")
[ -d "$corpus_dir" ] && inputs+=("$corpus_dir")
regressions=()
for harness in bitmap png auto; do
  if [ -n "$(find "$root/tests/regressions/$harness" -type f 2>/dev/null | head -n1)" ]; then
    regressions+=("$root/tests/regressions/$harness")
  fi
done

failed=0
run() {
  local name=$1; shift
  if "${memcheck[@]}" --log-file="$logs/$name.%p.log" "$@" >"$logs/$name.out" 2>&1; then
    echo "valgrind: $name: clean"
  else
    echo "valgrind: $name: FAILED (see $logs/$name.*)"
    failed=1
  fi
}

# The end-to-end tests: the module in this process and through vxshell.
run module_tests "$build/bin/module_tests"
# Not the two tests that truncate a file under a held view: a view's
# vanished pages are replaced from a SIGBUS handler (platform/posix/Files.cpp),
# and valgrind does not resume the faulting read correctly once such a
# handler returns (it retries it at a wrong address and ends in SIGSEGV).
run fault_tests "$build/bin/fault_tests" \
  --gtest_filter=-HeldFile.TruncatedByAnotherProcess*:HeldFile.ASourceNeverReachesBeyondItsView*
VX_SOAK_FILES=300 VX_SOAK_THREAD_FILES=20 run soak_tests "$build/bin/soak_tests"
# Every seed and corpus file at every depth, and every regression input.
run replay_bitmap "$build/bin/vx_replay_bitmap" --digest --with-options "${inputs[@]}"
run replay_png "$build/bin/vx_replay_png" --digest --with-options "${inputs[@]}"
run replay_auto "$build/bin/vx_replay_auto" --digest "${inputs[@]}"
for folder in "${regressions[@]}"; do
  harness=$(basename "$folder")
  run "regressions_$harness" "$build/bin/vx_replay_$harness" --digest "$folder"
done

# No stale bytes: the same digests whatever the heap held before.
for harness in bitmap png auto; do
  options=()
  [ "$harness" = auto ] || options=(--with-options)
  for fill in 85 170; do
    MALLOC_PERTURB_=$fill "$build/bin/vx_replay_$harness" --digest "${options[@]}" "${inputs[@]}" \
      >"$logs/perturb-$harness-$fill.out" 2>/dev/null
  done
  if cmp -s "$logs/perturb-$harness-85.out" "$logs/perturb-$harness-170.out"; then
    echo "valgrind: $harness pictures are the same over any heap: clean"
  else
    echo "valgrind: $harness pictures depend on what the heap held: FAILED"
    diff "$logs/perturb-$harness-85.out" "$logs/perturb-$harness-170.out" | head -n 20
    failed=1
  fi
done
exit $failed
