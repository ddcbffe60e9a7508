#!/usr/bin/env bash
# Proves the README's promise that the project needs nothing but a bare
# Debian: bootstraps a minimal Debian of this machine's own release
# (debootstrap --variant=minbase, from the archive this machine's apt uses),
# clones the committed tree into it with ../shared beside it when present,
# and runs a command there as root, by default the README's two commands.
#
# Usage: scripts/test-fresh.sh [COMMAND]
#   COMMAND runs with bash in the clone; the default is the README's two
#   commands, each timed: "time scripts/run.sh && time scripts/test.sh".
#   Another, e.g. scripts/bench.sh, proves a benchmark the same way.
#
# The bare tree is bootstrapped once and kept in $VX_FRESH_CACHE (default
# /var/cache/vximppng-fresh); every run starts from a fresh copy of it in
# $VX_FRESH_WORK (default /var/tmp), which is removed at the end, also on
# failure or interrupt. The log stays beside it. Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=test-fresh
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"
need_root "it bootstraps a Debian tree and runs it with chroot"
command=${1:-"time scripts/run.sh && time scripts/test.sh"}
cache=${VX_FRESH_CACHE:-/var/cache/vximppng-fresh}
work=${VX_FRESH_WORK:-/var/tmp}

install_missing debootstrap

# The first enabled binary entry of this machine's apt sources, in either
# form: "URI SUITE KEYRING" (the keyring empty when none is named).
first_archive() {
  local sources
  sources=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  # shellcheck disable=SC2086
  {
    [ -z "$sources" ] || awk '
      function flush() {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uri != "") {
          print uri, suite, signed; found = 1; exit
        }
        types = uri = suite = signed = enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { field = tolower($1) }
      field == "types:" { types = $0 }
      field == "uris:" { uri = $2 }
      field == "suites:" { suite = $2 }
      field == "signed-by:" { signed = $2 }
      field == "enabled:" { enabled = tolower($2) }
      END { if (!found) flush() }
    ' $sources
    # One-line form: "deb [options] URI SUITE COMPONENT...".
    [ ! -f /etc/apt/sources.list ] || awk '
      $1 == "deb" {
        signed = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        print $i, $(i + 1), signed; exit
      }
    ' /etc/apt/sources.list
  } | head -n1
}

read -r mirror suite keyring < <(first_archive) || true
if [ -z "${mirror:-}" ] || [ -z "${suite:-}" ]; then
  echo "$me: no enabled binary entry in this machine's apt sources" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
bare=$cache/$suite-$arch

# The bare tree: bootstrapped into a folder of its own and renamed into place
# only when complete, so that an interrupted bootstrap is never taken for one.
if [ ! -f "$bare/.complete" ]; then
  echo "=== bootstrapping a minimal $suite ($arch) into $bare ==="
  mkdir -p "$cache"
  rm -rf "$bare.partial"
  debootstrap --variant=minbase --arch="$arch" ${keyring:+--keyring="$keyring"} \
    "$suite" "$bare.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    echo "$me: debootstrap failed; its log is $cache/debootstrap.log" >&2
    exit 1
  }
  touch "$bare.partial/.complete"
  rm -rf "$bare"
  mv "$bare.partial" "$bare"
fi

run=$(mktemp -d "$work/vximppng-fresh.XXXXXX")
tree=$run/root
log=$run.log
# Ends every process still running in the copy (a daemon the command
# started), unmounts what is mounted below it, deepest first, and removes it.
undo() {
  local p mounts
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$tree" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  mounts=$(awk -v t="$tree/" 'index($2, t) == 1 { print $2 }' /proc/self/mounts | sort -r)
  for p in $mounts; do
    umount "$p" 2>/dev/null || umount -l "$p" 2>/dev/null || true
  done
  if awk -v t="$tree/" 'index($2, t) == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then
    echo "$me: could not unmount everything below $tree; left it in place" >&2
  else
    rm -rf "$run"
  fi
}
trap undo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "=== a fresh copy of the bare tree in $tree ==="
cp -a "$bare" "$tree"

# This machine's way to its archives: the apt sources in both forms (the
# project's own deb-src entries left out, which its scripts write when they
# need them), the keyrings they name, the settings that reach the archive,
# and name resolution.
rm -f "$tree"/etc/apt/sources.list "$tree"/etc/apt/sources.list.d/*
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$tree/etc/apt/"
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && [[ $(basename "$f") != vximppng-* ]] && cp "$f" "$tree/etc/apt/sources.list.d/"
done
for k in $(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -oiE 'signed-by[:=][[:space:]]*/[^] ]+' | sed -E 's/^[^/]*//' | sort -u); do
  [ -f "$k" ] && [ ! -f "$tree$k" ] && install -D -m 644 "$k" "$tree$k"
done
for f in $(grep -lE '^[[:space:]]*Acquire' /etc/apt/apt.conf.d/* 2>/dev/null); do
  cp "$f" "$tree/etc/apt/apt.conf.d/"
done
cp -L /etc/resolv.conf "$tree/etc/resolv.conf"

# The project as CI sees it: a clone of what is committed, ../shared beside it.
mkdir -p "$tree/work"
git clone -q --no-hardlinks "$root" "$tree/work/main"
if [ -d "$root/../shared" ]; then
  cp -a "$root/../shared" "$tree/work/shared"
fi

# Chromium and Wine need /dev/shm and /dev/pts, which come with /dev.
mount -t proc proc "$tree/proc"
mount --rbind /dev "$tree/dev"
mount --make-rslave "$tree/dev"
mount --rbind /sys "$tree/sys"
mount --make-rslave "$tree/sys"

echo "=== running in the clone: $command ==="
echo "=== log: $log ==="
# In the background, so that a signal to this script is handled at once
# (undo then ends the command with everything else in the copy).
status=0
chroot "$tree" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /work/main && $command" >"$log" 2>&1 &
wait $! || status=$?
tail -n 5 "$log"
echo "=== $me: exit status $status; the log is $log ==="
exit "$status"
