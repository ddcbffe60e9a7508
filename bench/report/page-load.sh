#!/usr/bin/env bash
# Times the check report in headless Chromium: generated themes of 10,000 and
# 50,000 pictures (bench/report/make_theme.py), each checked with --report by
# the release build's vxshell, then opened from disk ROUNDS times (default 5)
# in a fresh browser. Prints the medians in milliseconds from the page's own
# timings: first contentful paint (the first screen), the document parsed,
# and the load event (lazy pictures below the window are not waited for);
# the page's size; and the checker's peak memory (maximum resident set).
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
browser=$(command -v chromium) || { echo "page-load: no chromium (scripts/setup-deps.sh)"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target vxshell vximppng >/dev/null

# Headless Chromium loads every lazy picture at once unless told to behave
# as the desktop browser does.
lazy=--blink-settings=lazyLoadEnabled=true
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)  # Chromium's sandbox refuses root

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '| pictures | page | first paint | parsed | load | checker peak RSS |\n'
printf '|---:|---:|---:|---:|---:|---:|\n'
for count in "${counts[@]}"; do
  dir=$work/$count
  if [ ! -d "$dir/theme" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    /usr/bin/python3 "$root/bench/report/make_theme.py" "$dir/theme" "$count"
  fi
  rm -rf "$dir/report"
  rss=$(/usr/bin/time -f '%M' "$build/bin/vxshell" check --report "$dir/report" "$dir/theme" \
          2>&1 >/dev/null | tail -1 || true)
  cp "$root/bench/report/probe.html" "$dir/probe.html"
  : >"$dir/timings"
  for _ in $(seq "$rounds"); do
    rm -rf "$dir/profile"
    timeout 300 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync "$lazy" "${sandbox[@]}" --user-data-dir="$dir/profile" \
      --allow-file-access-from-files --window-size=1100,900 --timeout=5000 --dump-dom "file://$dir/probe.html" \
      2>/dev/null | sed -n 's/.*<pre id="result">\(.*\)<\/pre>.*/\1/p' >>"$dir/timings"
  done
  paint=$(awk '{ print $2 }' "$dir/timings" | median)
  parsed=$(awk '{ print $4 }' "$dir/timings" | median)
  load=$(awk '{ print $6 }' "$dir/timings" | median)
  size=$(du -k "$dir/report/index.html" | awk '{ printf "%.1f MB", $1 / 1024 }')
  printf '| %s | %s | %s ms | %s ms | %s ms | %s MB |\n' "$count" "$size" "$paint" "$parsed" "$load" \
    "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
done
