#!/usr/bin/env bash
# Installs the build into a scratch prefix and decodes a file with the
# installed host program, which must find the module and the libraries
# through their run paths alone.
#   install_test.sh CMAKE CXX BUILD_DIR SAMPLE_PNG
set -euo pipefail
cmake=$1
cxx=$2
build=$3
sample=$4
prefix=$(mktemp -d /tmp/vxinstall.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for header in vxapi.h vxapi_export.h TextException.h Win32Api.h; do
  [ -f "$prefix/include/vximppng/$header" ] || { echo "missing header $header" >&2; exit 1; }
done
if [ -z "$(find "$prefix" -name libvxexception.a)" ]; then
  echo "missing libvxexception.a" >&2
  exit 1
fi

# The installed headers are all a host needs to register, call and catch.
cat >"$prefix/host.cpp" <<'EOF_HOST'
#include "TextException.h"
#include "vxapi.h"
int Run(const char* path) {
  VX_IMAGE_FILTER filter = FindImageFilterForFile(path);
  try {
    DeleteObject(filter(0, path));
  } catch (const CTextException& e) {
    return e.GetCode();
  }
  return 0;
}
EOF_HOST
"$cxx" -std=c++17 -fsyntax-only -I"$prefix/include/vximppng" "$prefix/host.cpp"

line=$(env -u LD_LIBRARY_PATH "$prefix/bin/vxshell" decode "$sample" "$prefix/out.png")
expected="$sample: 24 x 16, 32 bpp"
if [ "$line" != "$expected" ]; then
  echo "expected '$expected', got '$line'" >&2
  exit 1
fi
[ -s "$prefix/out.png" ] || { echo "no output written" >&2; exit 1; }
