#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages the build needs, and only those missing.
# Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  lua5.3 liblua5.3-dev
  rapidjson-dev
  libclamav-dev
  libssl-dev
  libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev
  iproute2  # ss, which the connection tests compare with
  nginx  # a real TLS server that closes kept connections, for the cloud client's tests
  openssl  # certificates the cloud scenarios make for their services
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# A fresh machine's automatic updates may hold the package lock for a while: apt waits for it
# (and says so every second, naming the holder) instead of failing.
source "$(dirname "${BASH_SOURCE[0]}")/apt-lock.sh"
echo "deps: installing ${missing[*]} (waiting up to ${APT_LOCK_WAIT} s for the package lock if another apt or dpkg holds it)"
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  apt_update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
