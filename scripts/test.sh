#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite twice: an
# optimised build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer that stops at the first report; then the fuzz
# build's replay and short runs, the whole suite again in a 32-bit build under
# the sanitizers, the 32-bit Windows build under Wine, and the Windows
# package built twice to the same bytes. Fails if any fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup-deps.sh"

# run_suite PRESET: configures the preset's build tree (CMakePresets.json),
# builds it and runs its tests.
run_suite() {
  local dir=$root/build/$1
  cmake -S "$root" --preset "$1" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "=== optimised build ==="
run_suite release

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite sanitize

# ---- Fuzz build (fuzz/) ----
# The libFuzzer harnesses over zlib and libpng instrumented from Debian's
# source packages: every regression input and fixture replayed, then each
# harness fuzzed for 20 seconds (about 1.5 minutes in all on 2 cores). A real
# campaign is fuzz/campaign.sh.
echo "=== fuzz build: replay, and a short run of each fuzzer ==="
"$root/fuzz/configure.sh" "$root/build/fuzz" vx_fuzz_bitmap vx_fuzz_png vx_fuzz_auto \
  vx_replay_bitmap vx_replay_png vx_replay_auto
ctest --test-dir "$root/build/fuzz" -R '^(fuzz_smoke|replay)_' --output-on-failure -j "$jobs"
# ---- end of the fuzz build ----

# ---- 32-bit build (i386) ----
# The DLL's size_t and pointers are 32 bits wide: the same fuzz configuration
# compiled -m32 -msse2 (fuzz/configure.sh --arch i386), where the whole suite
# runs under ASan and UBSan, then the replay and the short fuzzing runs.
echo "=== 32-bit build: the whole suite, replay and short fuzzing under ASan + UBSan ==="
"$root/fuzz/configure.sh" --arch i386 "$root/build/fuzz-i386"
ctest --test-dir "$root/build/fuzz-i386" --output-on-failure -j "$jobs"
# ---- end of the 32-bit build ----

# The real target: vximppng.dll for 32-bit Windows, cross-built and tested
# under Wine (installs the cross toolchain, Wine and the Windows builds of
# zlib, libpng and GoogleTest on first use; see scripts/setup-windows.sh).
echo "=== 32-bit Windows build, tested under Wine ==="
(unset ASAN_OPTIONS UBSAN_OPTIONS; "$root/scripts/test-windows.sh" "$root/build/release")
# The release package, built twice from clean trees: the same bytes both
# times, and the DLL the tests above ran (scripts/package-windows.sh).
echo "=== Windows package, built twice ==="
"$root/scripts/package-windows.sh" --check

echo "=== all test runs passed ==="
