#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite twice: an
# optimised build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer that stops at the first report. Fails if either fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup-deps.sh"

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "=== optimised build ==="
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=Release

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON

echo "=== all test runs passed ==="
