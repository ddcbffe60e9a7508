#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it names the packages to install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=setup-deps
# shellcheck source=lib.sh
source "$root/scripts/lib.sh"

# chromium: the check report's page is tested in headless Chromium;
# python3: the tests drive it, and check the version resource, with scripts
# of their own (the standard library alone).
packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libdeflate-dev libgtest-dev binutils libspng-dev libstb-dev
  chromium python3)
install_missing "${packages[@]}"
