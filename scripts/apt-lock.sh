# Sourced by the dependency scripts: apt-get that waits for the package lock instead of failing
# when another apt or dpkg holds it (a fresh machine's automatic updates, say).
# Defines apt_get (install and the like, waiting up to APT_LOCK_WAIT seconds, apt itself saying
# every second who holds the lock) and apt_update (apt-get update, which takes the lock of the
# package lists without that timeout, retried here every 5 s for as long, saying so).
APT_LOCK_WAIT="${APT_LOCK_WAIT:-300}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" "$@"; }
apt_update() {
  local waited=0 out
  until out=$(apt_get update "$@" 2>&1); do
    if ! grep -q "Could not get lock" <<<"$out" || [ "$waited" -ge "$APT_LOCK_WAIT" ]; then
      echo "$out" >&2
      return 1
    fi
    echo "${APT_WHO:-deps}: waiting for the lock of the package lists ($(grep -m1 -o 'held by .*' <<<"$out"), ${waited} s of ${APT_LOCK_WAIT} s)" >&2
    sleep 5
    waited=$((waited + 5))
  done
  echo "$out"
}
