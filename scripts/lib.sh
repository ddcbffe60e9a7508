# The shell functions every script shares: installing what is missing,
# reading a preset of CMakePresets.json, fetching and building Debian's
# source packages (zlib, libpng, libdeflate) into a dependency prefix, and running
# Windows programs under Wine. Sourced, not run. The caller sets "root" (the
# project folder), "me" (its name, for messages) and, to build a prefix,
# "prefix" and "work" (its parent folder: sources unpack in $work/src,
# objects in $work/obj, the apt log goes to $work).

# Whether a Debian package is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$me: $1; run this script as root" >&2
    exit 1
  fi
}

has_deb_src() {
  grep -qsE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

# Source entries for the archives this machine already uses: every enabled
# binary entry of its apt configuration, copied with Types deb-src.
write_deb_src() {
  local sources
  sources=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -n "$sources" ]; then
    # shellcheck disable=SC2086
    awk '
      function flush() {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uris != "") {
          print "Types: deb-src"; print "URIs:" uris; print "Suites:" suites
          if (components != "") print "Components:" components
          if (signed != "") print "Signed-By:" signed
          print ""
        }
        types = uris = suites = components = signed = enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { field = tolower($1); value = $0; sub(/^[^:]*:/, "", value) }
      field == "types:" { types = value }
      field == "uris:" { uris = value }
      field == "suites:" { suites = value }
      field == "components:" { components = value }
      field == "signed-by:" { signed = value }
      field == "enabled:" { enabled = tolower(value); gsub(/[[:space:]]/, "", enabled) }
      END { flush() }
    ' $sources >/etc/apt/sources.list.d/vximppng-deb-src.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list \
      >/etc/apt/sources.list.d/vximppng-deb-src.list
  fi
}

# The versions of a package's source that apt knows, newest first.
source_versions() {
  apt-cache madison "$1" | awk -F'|' '$3 ~ /Sources/ { gsub(/ /, "", $2); print $2 }' |
    sort -u | sort -r -V
}

# Unpacks Debian's source of a package into $work/src: the newest version
# first, then older ones, since a mirror may lack the sources of an update
# (a security suite's, for one) while it has the release's.
fetch_source() {
  local package=$1 version
  local versions
  versions=$(source_versions "$package")
  if [ -z "$versions" ]; then
    need_root "no source index for $package"
    apt-get update -q >/dev/null
    versions=$(source_versions "$package")
  fi
  for version in $versions; do
    if (cd "$work/src" && apt-get source -q "$package=$version" >>"$work/apt-source.log" 2>&1); then
      echo "$me: $package $version"
      return 0
    fi
    find "$work/src" -maxdepth 1 -name "${package}_*" -delete
  done
  cat "$work/apt-source.log" >&2
  echo "$me: no source of $package could be fetched" >&2
  exit 1
}

# Runs Windows programs from here on in the Wine prefix $1, headless and
# quiet, making the prefix when it is not there yet, with one wineserver
# kept running until the script exits, so that no program pays for Wine's
# start-up; sets "wineserver" to Wine's server program.
use_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== creating the Wine prefix ==="
    wine wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w
  fi
  "$wineserver" -p || true  # (one already running serves as well)
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  # Warm it: the first program of a server starts Wine's services, which live
  # as long as the server and keep the output of whoever started them open.
  # Here that is /dev/null; were it a test's, CTest would wait for them
  # forever, and a reader of a program's output would never see its end.
  wine cmd /c exit >/dev/null 2>&1 || true
}

# The value CMake gives the variable $2 of the preset $1 (CMakePresets.json),
# a cache variable or one of its environment (VX_DEPS_PREFIX: the folder its
# dependencies are built into, by the script its description names).
preset_value() {
  installed cmake || install_missing cmake
  cmake -S "$root" --preset "$1" -N | sed -n "s/^  $2=\"\(.*\)\"\$/\1/p"
}

# A dependency prefix is rebuilt only when what built it changes: its stamp
# holds the key it was built with. deps_key WORDS [FILE...] is the key: the
# words (what goes into the prefix, how it is compiled) and the hashes of the
# calling script, of lib.sh and of each FILE.
deps_key() {
  local words=$1
  shift
  echo "$words $(sha1sum "$0" "$root/scripts/lib.sh" "$@" | cut -c1-40 | tr '\n' ' ')"
}

# Whether $prefix was built with the key $1.
deps_ready() {
  [ "$(cat "$prefix/.vximppng-deps" 2>/dev/null)" = "$1" ]
}

# Starts $prefix anew, with empty folders for the sources and objects.
deps_begin() {
  rm -rf "$work/src" "$work/obj" "$prefix"
  mkdir -p "$work/src" "$work/obj" "$prefix/include" "$prefix/lib"
}

# Removes the objects and stamps $prefix with the key $1.
deps_done() {
  rm -rf "$work/obj"
  echo "$1" >"$prefix/.vximppng-deps"
}

# The folder fetch_source unpacked the source package $1 into.
source_dir() {
  find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -n1
}

# Builds zlib from its source folder $1 in the folder $2 as a static library
# and installs it into $3: lib/libz.a (the name a static zlib has on every
# system; with no shared zlib beside it nothing links zlib dynamically by
# mistake), zlib.h and the zconf.h of this build. The remaining arguments go
# to CMake.
build_static_zlib() {
  local src=$1 obj=$2 into=$3
  shift 3
  # zlib's CMake file names the resource script of its Windows DLL, which
  # Debian's source leaves out; the DLL is never built here.
  if [ ! -f "$src/win32/zlib1.rc" ]; then
    mkdir -p "$src/win32"
    : >"$src/win32/zlib1.rc"
  fi
  # Its minimum CMake version is older than CMake supports without a warning.
  cmake -S "$src" -B "$obj" -Wno-deprecated "$@" >/dev/null
  cmake --build "$obj" -j "$(nproc)" --target zlibstatic >/dev/null
  mkdir -p "$into/include" "$into/lib"
  # libz.a, or libzlibstatic.a when built for Windows.
  cp "$obj"/lib*.a "$into/lib/libz.a"
  cp "$src/zlib.h" "$obj/zconf.h" "$into/include/"
}

# Builds libpng from its source folder $1 in the folder $2 as a static
# library only and installs it into $3, and makes sure with the symbol lister
# $4 that libpng's SSE2 filter code is in the archive. The remaining
# arguments go to CMake.
build_static_libpng() {
  local src=$1 obj=$2 into=$3 nm=$4
  shift 4
  cmake -S "$src" -B "$obj" "$@" -DCMAKE_INSTALL_PREFIX="$into" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >/dev/null
  cmake --build "$obj" -j "$(nproc)" --target install >/dev/null
  # Not grep -q: under pipefail the lister's write to a closed pipe fails.
  if ! "$nm" "$into/lib/libpng16.a" | grep png_init_filter_functions_sse2 >/dev/null; then
    echo "$me: libpng was built without its SSE2 filter code" >&2
    exit 1
  fi
}

# Builds libdeflate from its source folder $1 with its own makefile, in
# place, as a static library only, with the C compiler $2, the archiver $3
# and the flags $4, which follow the makefile's own (-O2 and warnings), and
# installs lib/libdeflate.a and libdeflate.h into $5.
build_static_libdeflate() {
  local src=$1 cc=$2 ar=$3 cflags=$4 into=$5
  make -C "$src" -j "$(nproc)" CC="$cc" AR="$ar" CFLAGS="$cflags" DISABLE_SHARED=1 \
    STATIC_LIB_SUFFIX=.a libdeflate.a >/dev/null
  mkdir -p "$into/include" "$into/lib"
  cp "$src/libdeflate.a" "$into/lib/"
  cp "$src/libdeflate.h" "$into/include/"
}

# Builds GoogleTest from the source folder $1 (libgtest-dev's copy in
# /usr/src/googletest, or a customised copy of it) in the folder $2 and
# installs it into $3, for a build the system's GoogleTest does not fit (an
# architecture or a C++ runtime of its own). The remaining arguments go to
# CMake.
build_googletest() {
  local src=$1 obj=$2 into=$3
  shift 3
  cmake -S "$src" -B "$obj" "$@" -DCMAKE_INSTALL_PREFIX="$into" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    >/dev/null
  cmake --build "$obj" -j "$(nproc)" --target install >/dev/null
}

# Installs what is missing of the packages given, and of the i386
# architecture when want_i386 is yes and of deb-src entries when want_src is
# yes; as root only (otherwise it names what is missing and fails).
install_missing() {
  local missing=() wanted=() package add_i386=no add_src=no
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  if [ "${want_i386:-no}" = yes ] && ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
    add_i386=yes
    wanted+=("the i386 architecture")
  fi
  if [ "${want_src:-no}" = yes ] && ! has_deb_src; then
    add_src=yes
    wanted+=("deb-src entries")
  fi
  [ ${#missing[@]} -eq 0 ] && [ ${#wanted[@]} -eq 0 ] && return 0
  need_root "missing: ${missing[*]}${missing[*]:+${wanted[*]:+, }}${wanted[*]}"
  export DEBIAN_FRONTEND=noninteractive
  [ $add_i386 = no ] || dpkg --add-architecture i386
  [ $add_src = no ] || write_deb_src
  apt-get update -q
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${missing[@]}"
}
