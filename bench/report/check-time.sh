#!/usr/bin/env bash
# Times the whole check run with and without --report: each THEME checked
# ROUNDS times (default 5) both ways, one after the other, once before to
# fill the page cache; prints a table of the medians, their ratio and the
# report's size (bytes written, and the disk's blocks). A THEME is a
# folder, or a number COUNT for a generated theme of COUNT pictures
# (bench/report/make_theme.py, kept in build/bench-report); default 10000
# and 50000.
#
# Usage: bench/report/check-time.sh [ROUNDS [THEME...]]
set -euo pipefail
me=check-time
source "$(dirname "$0")/common.sh"
rounds=${1:-5}
shift || true
themes=("$@")
[ ${#themes[@]} -gt 0 ] || themes=(10000 50000)

# seconds ARGS...: how long one check with ARGS takes, in seconds. A theme
# may hold failures (status 1); anything else ends the run.
seconds() {
  local start end status=0
  start=$(date +%s%N)
  "$vxshell" check "$@" >/dev/null 2>"$work/errors" || status=$?
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    cat "$work/errors" >&2
    echo "check-time: check $* exited with $status" >&2
    exit 1
  fi
  awk -v n=$((end - start)) 'BEGIN { printf "%.3f\n", n / 1e9 }'
}

printf '| theme | files | check | check --report | ratio | report, written | on disk |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for theme in "${themes[@]}"; do
  name=$theme
  if [[ $theme =~ ^[0-9]+$ ]]; then
    theme=$(generated_theme "$theme")
    name="generated, $name"
  fi
  report=$work/time-report
  rm -rf "$report"
  files=$("$vxshell" check "$theme" 2>/dev/null | tail -1 | awk '{ print $1 }' || true)
  seconds --report "$report" "$theme" >/dev/null
  : >"$work/alone" && : >"$work/with"
  for _ in $(seq "$rounds"); do
    seconds "$theme" >>"$work/alone"
    seconds --report "$report" "$theme" >>"$work/with"
  done
  alone=$(median <"$work/alone")
  with=$(median <"$work/with")
  written=$(du -s --apparent-size -k "$report" | awk '{ printf "%.1f MB", $1 / 1024 }')
  disk=$(du -s -k "$report" | awk '{ printf "%.1f MB", $1 / 1024 }')
  printf '| %s | %s | %.2f s | %.2f s | %.2f | %s | %s |\n' "$name" "$files" "$alone" "$with" \
    "$(awk -v a="$alone" -v w="$with" 'BEGIN { print w / a }')" "$written" "$disk"
done
