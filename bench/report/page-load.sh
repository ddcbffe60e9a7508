#!/usr/bin/env bash
# Times the check report in headless Chromium: generated themes of 10,000 and
# 50,000 pictures (bench/report/make_theme.py, kept in build/bench-report),
# each checked with --report by the release build's vxshell, whose peak
# memory (maximum resident set) is taken with and without the report; then
# index.html is opened from disk ROUNDS times (default 5), each in a fresh
# browser (tests/support/chromium_page.py, with lazy loading on as on the
# desktop), and the page's own timings read. Prints a table of medians: the first
# page's size (a page holds at most 1,000 cards, the rest follow on further
# pages), its first contentful paint (the first screen), the document parsed,
# the load event (lazy pictures below the window are not waited for), and the
# checker's peak memory.
#
# Usage: bench/report/page-load.sh [ROUNDS [COUNT...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-5}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 50000)
build=$root/build/release
work=$root/build/bench-report
me=page-load
# shellcheck source=../../scripts/lib.sh
source "$root/scripts/lib.sh"

# Chromium and python3 come with the build's packages; GNU time (the peak
# memory) is this script's alone.
"$root/scripts/setup-deps.sh"
install_missing time
browser=$(command -v chromium)
cmake -S "$root" --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vxshell vximppng >/dev/null

# The page's timings in milliseconds, once it has painted: first contentful
# paint, DOMContentLoaded, the load event.
timings='new Promise(done => { const poll = () => {
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  const navigation = performance.getEntriesByType("navigation")[0];
  if (!paint) return setTimeout(poll, 10);
  done([paint.startTime, navigation.domContentLoadedEventEnd, navigation.loadEventEnd]
    .map(t => t.toFixed(0)).join(" "));
}; poll(); })'

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The checker's peak resident memory in KiB. The themes hold failures on
# purpose, so check's status 1 is expected; anything else ends the run.
peak() {
  local out status=0
  out=$(/usr/bin/time -f '%M' "$build/bin/vxshell" check "$@" 2>&1 >/dev/null) || status=$?
  if [ "$status" -gt 1 ]; then
    printf '%s\n' "$out" >&2
    echo "page-load: check $* exited with $status" >&2
    exit 1
  fi
  printf '%s\n' "$out" | tail -n1
}

printf '| pictures | first page | first paint | parsed | load | peak memory, with report | without |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|\n'
for count in "${counts[@]}"; do
  dir=$work/$count
  if [ ! -d "$dir/theme" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    /usr/bin/python3 "$root/bench/report/make_theme.py" "$dir/theme" "$count"
  fi
  rm -rf "$dir/report"
  with=$(peak --report "$dir/report" "$dir/theme")
  without=$(peak "$dir/theme")
  : >"$dir/timings"
  for _ in $(seq "$rounds"); do
    rm -rf "$dir/profile"
    /usr/bin/python3 "$root/tests/support/chromium_page.py" "$browser" "$dir/profile" \
      "file://$dir/report/index.html" "$timings" >>"$dir/timings"
  done
  field() { awk -v f="$1" '{ print $f }' "$dir/timings" | median; }
  size=$(du -k "$dir/report/index.html" | awk '{ printf "%.2f MB", $1 / 1024 }')
  printf '| %s | %s | %s ms | %s ms | %s ms | %s | %s |\n' "$count" "$size" "$(field 1)" \
    "$(field 2)" "$(field 3)" "$(awk -v k="$with" 'BEGIN { printf "%.1f MB", k / 1024 }')" \
    "$(awk -v k="$without" 'BEGIN { printf "%.1f MB", k / 1024 }')"
done
