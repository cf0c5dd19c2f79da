#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building and
# running the program need, and with --tests also those of the test suite.
# Run as root or with sudo available.
#
#   scripts/deps.sh [--tests]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libminizip-dev zlib1g-dev libbz2-dev
)
if [ "${1:-}" = --tests ]; then
  packages+=(
    libgtest-dev
    xvfb xauth
    zip unzip gzip bzip2 python3
    clang libclang-rt-14-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
