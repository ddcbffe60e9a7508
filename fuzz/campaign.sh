#!/usr/bin/env bash
# Runs a fuzzing campaign over the harnesses of the fuzz build, all of them at
# once, or a short smoke run of one harness (CTest's fuzz_smoke_* tests).
#
# Usage:
#   fuzz/campaign.sh [--arch ARCH] [--build DIR] [--out DIR] [--workers N]
#                    [--time SECONDS] [HARNESS...]
#   fuzz/campaign.sh --smoke SECONDS --build DIR --out DIR HARNESS
#
# A campaign runs each harness (default: bitmap, png and auto) until it has
# executed its share of inputs (VX_RUNS_BITMAP, VX_RUNS_PNG, VX_RUNS_AUTO;
# default 10 million, 2 million and 2 million), over --workers processes each
# (default: the machine's cores shared out among the harnesses), and then
# prints executions, coverage and findings per harness; it exits non-zero
# when anything was found. With --time each process runs for that long
# instead. The corpus of each harness is kept in OUT/<harness>/corpus
# (default OUT: build/fuzz-campaign), so a later campaign starts where the
# last one stopped. Seeds: fuzz/seeds, the regression inputs (tests/regressions)
# and the shared corpus (../shared/corpus, or VX_CORPUS_DIR); a harness that
# reads an option byte at the end of its input gets every seed once with each
# option byte 0, 1 and 2. Findings (crash-*, leak-*, oom-*, timeout-*) are
# written to OUT/<harness>/findings: fix each at its root, then add it to
# tests/regressions/<harness>/ with a line in tests/regressions/README.md.
#
# --arch i386 fuzzes the 32-bit build (fuzz/configure.sh --arch i386), where
# size_t and pointers have the Windows DLL's width; its build and corpora
# default to build/fuzz-i386 and build/fuzz-campaign-i386. The build (default
# build/fuzz) is set up by fuzz/configure.sh when it has no fuzzers yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=x86_64
build=""
out=""
smoke=""
seconds=""
workers=""
harnesses=()
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --smoke) smoke=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    -*) echo "campaign: unknown option $1" >&2; exit 2 ;;
    *) harnesses+=("$1"); shift ;;
  esac
done
[ ${#harnesses[@]} -gt 0 ] || harnesses=(bitmap png auto)
case $arch in
  x86_64) suffix="" ;;
  i386) suffix=-i386 ;;
  *) echo "campaign: unknown architecture $arch (x86_64 or i386)" >&2; exit 2 ;;
esac
build=$(realpath -m "${build:-$root/build/fuzz$suffix}")
out=$(realpath -m "${out:-$root/build/fuzz-campaign$suffix}")
corpus_dir=${VX_CORPUS_DIR:-$root/../shared/corpus}

runs_for() {
  case $1 in
    bitmap) echo "${VX_RUNS_BITMAP:-10000000}" ;;
    png) echo "${VX_RUNS_PNG:-2000000}" ;;
    *) echo "${VX_RUNS_AUTO:-2000000}" ;;
  esac
}

takes_option_byte() { [ "$1" = bitmap ] || [ "$1" = png ]; }

# The dictionary of a harness, written into its folder.
write_dict() {
  local harness=$1 dict=$2
  case $harness in
    bitmap) cp "$root/fuzz/bitmap.dict" "$dict" ;;
    png) cp "$root/fuzz/png.dict" "$dict" ;;
    *) cat "$root/fuzz/bitmap.dict" "$root/fuzz/png.dict" >"$dict" ;;
  esac
}

# Copies every seed file into folder, with the option bytes where the
# harness reads one.
write_seeds() {
  local harness=$1 folder=$2 file name n=0
  mkdir -p "$folder"
  local sources=("$root/fuzz/seeds" "$root/tests/regressions/$harness" "$corpus_dir")
  while IFS= read -r -d '' file; do
    name=$(printf '%05d' $n)
    n=$((n + 1))
    if takes_option_byte "$harness"; then
      for option in 0 1 2; do
        { cat "$file"; printf "\\x0$option"; } >"$folder/$name-$option"
      done
    else
      cp "$file" "$folder/$name"
    fi
  done < <(find "${sources[@]}" -type f ! -name '*.md' ! -name '.*' -size -1024k -print0 2>/dev/null)
}

common_flags() {
  local dir=$1
  # A decode of a capped picture needs a few MiB at most: a larger single
  # allocation is a finding (the bounded-memory rule), as is a slow input.
  echo "-dict=$dir/dict -max_len=65536 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64" \
    "-artifact_prefix=$dir/findings/ -print_final_stats=1"
}

fuzzer_of() {
  local fuzzer=$build/bin/vx_fuzz_$1
  if [ ! -x "$fuzzer" ]; then
    echo "campaign: no fuzzer $fuzzer (is the build configured with fuzz/configure.sh?)" >&2
    exit 2
  fi
  echo "$fuzzer"
}

prepare() {
  local harness=$1 dir=$2
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
  rm -rf "$dir/seeds"
  write_seeds "$harness" "$dir/seeds"
  write_dict "$harness" "$dir/dict"
}

# ---- Smoke: one harness, one process, a bounded time ----------------------
if [ -n "$smoke" ]; then
  harness=${harnesses[0]}
  fuzzer=$(fuzzer_of "$harness")
  dir=$out/$harness
  rm -rf "$dir"
  prepare "$harness" "$dir"
  # shellcheck disable=SC2046
  exec "$fuzzer" $(common_flags "$dir") -max_total_time="$smoke" "$dir/corpus" "$dir/seeds"
fi

# ---- Campaign ---------------------------------------------------------------
if [ ! -x "$build/bin/vx_fuzz_${harnesses[0]}" ]; then
  "$root/fuzz/configure.sh" --arch "$arch" "$build"
fi
cores=$(nproc)
[ -n "$workers" ] || workers=$(( (cores > ${#harnesses[@]} ? cores : ${#harnesses[@]}) / ${#harnesses[@]} ))
started=$(date +%s)
pids=()
for harness in "${harnesses[@]}"; do
  fuzzer=$(fuzzer_of "$harness")
  dir=$out/$harness
  prepare "$harness" "$dir"
  rm -f "$dir"/logs/*
  if [ -n "$seconds" ]; then
    limit=-max_total_time=$seconds
    echo "campaign: $harness: $workers workers x $seconds s"
  else
    total=$(runs_for "$harness")
    per_job=$(( (total + workers - 1) / workers ))
    limit=-runs=$per_job
    echo "campaign: $harness: $workers workers x $per_job runs"
  fi
  # shellcheck disable=SC2046
  (cd "$dir/logs" && exec "$fuzzer" $(common_flags "$dir") -workers="$workers" -jobs="$workers" \
    "$limit" "$dir/corpus" "$dir/seeds" >"$dir/logs/main.log" 2>&1) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
elapsed=$(( $(date +%s) - started ))

# ---- Figures ------------------------------------------------------------------
found=0
summary=$out/summary.txt
{
  echo "campaign of $(date -u '+%Y-%m-%d %H:%M UTC'), $arch, $elapsed s, $workers workers per harness"
  printf '%-8s %14s %8s %8s %8s %s\n' harness executions cov ft corpus findings
  for harness in "${harnesses[@]}"; do
    dir=$out/$harness
    executions=$(cat "$dir"/logs/fuzz-*.log 2>/dev/null |
      awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }')
    # Coverage of the whole corpus, seeds included, in one pass.
    inited=$("$(fuzzer_of "$harness")" -runs=0 "$dir/corpus" "$dir/seeds" 2>&1 | grep -m1 'INITED' || true)
    cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$inited")
    ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$inited")
    units=$(find "$dir/corpus" -type f | wc -l)
    findings=$(find "$dir/findings" -type f | wc -l)
    found=$((found + findings))
    printf '%-8s %14s %8s %8s %8s %s\n' "$harness" "$executions" "${cov:-?}" "${ft:-?}" "$units" "$findings"
    find "$dir/findings" -type f -printf '         %p\n'
  done
} | tee "$summary"
[ "$found" -eq 0 ]
