# Sourced by the check report's benchmarks (each sets me, its name, first):
# the packages the build needs, the release build's vxshell (configured and
# built first; VX_BENCH_SHELL names another to time, such as an earlier
# build's) and the generated themes they time, kept in
# build/bench-report/COUNT/theme (bench/report/make_theme.py).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/release
work=$root/build/bench-report
vxshell=${VX_BENCH_SHELL:-$build/bin/vxshell}
# shellcheck source=../../scripts/lib.sh
source "$root/scripts/lib.sh"
"$root/scripts/setup-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vxshell vximppng >/dev/null
mkdir -p "$work"

# generated_theme COUNT: makes the theme of COUNT pictures unless it is
# there; prints its folder.
generated_theme() {
  local dir=$work/$1
  if [ ! -d "$dir/theme" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    /usr/bin/python3 "$root/bench/report/make_theme.py" "$dir/theme.new" "$1"
    mv "$dir/theme.new" "$dir/theme"
  fi
  echo "$dir/theme"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
