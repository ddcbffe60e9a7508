#!/usr/bin/env bash
# Times the check report in headless Chromium: generated themes of 10,000 and
# 50,000 pictures (bench/report/make_theme.py, kept in build/bench-report;
# bench/report/common.sh), each checked with --report by the release build's
# vxshell, whose peak memory (maximum resident set) is taken with and
# without the report; then index.html is opened from disk ROUNDS times
# (default 5), each in a fresh browser (tests/support/chromium_page.py, with
# lazy loading on as on the desktop), and the page's own timings read.
# Prints a table of medians: the first page's size (a page holds at most
# 1,000 cards, the rest follow on further pages), its first contentful paint
# (the first screen), the document parsed, the load event (lazy pictures
# below the window are not waited for), and the checker's peak memory.
#
# Usage: bench/report/page-load.sh [ROUNDS [COUNT...]]
set -euo pipefail
rounds=${1:-5}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 50000)
me=page-load
source "$(dirname "$0")/common.sh"
# GNU time (the peak memory) is this script's alone; Chromium comes with the
# build's packages.
install_missing time
browser=$(command -v chromium)

# The page's timings in milliseconds, once it has painted: first contentful
# paint, DOMContentLoaded, the load event.
timings='new Promise(done => { const poll = () => {
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  const navigation = performance.getEntriesByType("navigation")[0];
  if (!paint) return setTimeout(poll, 10);
  done([paint.startTime, navigation.domContentLoadedEventEnd, navigation.loadEventEnd]
    .map(t => t.toFixed(0)).join(" "));
}; poll(); })'

# The checker's peak resident memory in KiB. The themes hold failures on
# purpose, so check's status 1 is expected; anything else ends the run.
peak() {
  local out status=0
  out=$(/usr/bin/time -f '%M' "$vxshell" check "$@" 2>&1 >/dev/null) || status=$?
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
  theme=$(generated_theme "$count")
  dir=$work/$count
  rm -rf "$dir/report"
  with=$(peak --report "$dir/report" "$theme")
  without=$(peak "$theme")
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
