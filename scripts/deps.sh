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
# (and says so every second, naming the holder) up to this many seconds, instead of failing.
lock_wait=300
echo "deps: installing ${missing[*]} (waiting up to ${lock_wait} s for the package lock if another apt or dpkg holds it)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"; }
# apt-get update takes the lock of the package lists without that timeout: retried here.
update() {
  local waited=0 out
  until out=$(apt_get update 2>&1); do
    if ! grep -q "Could not get lock" <<<"$out" || [ "$waited" -ge "$lock_wait" ]; then
      echo "$out" >&2
      return 1
    fi
    echo "deps: waiting for the lock of the package lists ($(grep -m1 -o 'held by .*' <<<"$out"), ${waited} s of ${lock_wait} s)"
    sleep 5
    waited=$((waited + 5))
  done
  echo "$out"
}
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
