#!/usr/bin/env bash
# Installs what is missing, builds the release configuration in build/release
# and lets the stand-in shell decode the bundled sample through the module:
#   scripts/run.sh [OUTPUT]     (OUTPUT ends in .bmp or .png; default
#                                build/release/sample.bmp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
output=${1:-"$build/sample.bmp"}

"$root/scripts/setup-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vxshell vximppng

cd "$root"
"$build/bin/vxshell" decode samples/sample.png "$output"
echo "wrote $output"
