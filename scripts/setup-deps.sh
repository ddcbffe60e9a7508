#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it names the packages to install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=setup-deps
# shellcheck source=debian-sources.sh
source "$root/scripts/debian-sources.sh"

# chromium: the check report's page is tested in headless Chromium.
packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libgtest-dev binutils libspng-dev libstb-dev
  chromium)
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
