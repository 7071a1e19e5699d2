#!/usr/bin/env bash
# scripts/deps.sh on a machine whose package lock another apt or dpkg holds (as automatic
# updates do on a fresh machine): it waits for the lock and says so, instead of failing at once.
# The lock is held here the way dpkg holds it (an fcntl lock on the front-end lock file) until
# apt is seen waiting for it, however slow a loaded machine makes apt to get there; deps.sh is
# told that make is missing, so that it runs apt-get, which then finds it installed.
# apt is seen waiting by its own words ("Waiting for cache lock"), or, where it prints none (a CI
# run waited 300 s without a word; quiet level 2 prints none either), by an apt-get of deps.sh
# found asleep in clock_nanosleep twice in a row: apt tries the lock once a second and sleeps
# between, and sleeps nowhere else before it has the lock. Should it wait some other way, one
# apt-get of deps.sh still running 30 s into the held lock counts as waiting (without the wait,
# each apt-get gives up within a second or two). Both ways are run: apt as it is, and apt told
# to be quiet.
#   deps_lock_test.sh DEPS_SCRIPT WORK_DIR
set -euo pipefail
deps=$1 work=$2
# The longest wait for each step, in seconds.
limit=300

fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: only root may hold the package lock"; exit 77; }
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
for last; do :; done
if [ "$last" = make ]; then echo "unknown ok not-installed"; else echo "install ok installed"; fi
END
chmod +x "$work/bin/dpkg-query"
echo 'quiet "2";' >"$work/quiet.conf"

# The apt-get processes below process $1 (apt_update runs its apt-get in a subshell).
apt_gets() {
  local pid up
  for pid in $(pgrep -x apt-get || true); do
    up=$pid
    while [ -n "$up" ] && [ "$up" -gt 1 ]; do
      up=$(awk '{print $4}' "/proc/$up/stat" 2>/dev/null) || break
      if [ "$up" = "$1" ]; then echo "$pid"; break; fi
    done
  done
}
# Whether one of the processes named sleeps in clock_nanosleep (syscall 230 on x86-64) or
# nanosleep (35); where the system call cannot be read (it takes the right to trace), the
# kernel's wait channel says it.
apt_asleep() {
  local pid call
  for pid in "$@"; do
    call=$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null) || call=
    if [ "$call" = 230 ] || [ "$call" = 35 ]; then return 0; fi
    if [ -z "$call" ] && grep -qs nanosleep "/proc/$pid/wchan"; then return 0; fi
  done
  return 1
}

# One run of deps.sh against a held lock; $1 names the case, the rest is put in its environment.
run_case() {
  local name=$1 out=$work/out-$1 holder runner seen=none asleep=0 ended_before=no status=0 start
  local pid pids
  local -A since=()
  shift
  rm -f "$work/held" "$work/release"
  # struct flock of x86-64 Linux: type, whence, (pad), start, len, pid, (pad). F_SETLKW: should
  # a real apt hold the lock now, take it after that one.
  perl -MFcntl -e '
    open(my $fh, ">>", $ARGV[0]) or die "open $ARGV[0]: $!";
    my $lock = pack("ssx4qqix4", F_WRLCK, 0, 0, 0, 0);
    fcntl($fh, F_SETLKW, $lock) or die "lock: $!";
    open(my $note, ">", $ARGV[1]) or die; close $note;
    for (1 .. $ARGV[3] * 10) { last if -e $ARGV[2]; select(undef, undef, undef, 0.1); }' \
    /var/lib/dpkg/lock-frontend "$work/held" "$work/release" "$limit" &
  holder=$!
  trap "kill $holder 2>/dev/null || true" EXIT
  for _ in $(seq 600); do [ -e "$work/held" ] && break; kill -0 $holder 2>/dev/null || break; sleep 0.5; done
  [ -e "$work/held" ] || fail "$name: the lock could not be taken for the test"

  start=$SECONDS
  env PATH="$work/bin:$PATH" "$@" "$deps" >"$out" 2>&1 &
  runner=$!
  # The lock is given back once apt is seen waiting for it (or deps.sh has ended without waiting).
  for _ in $(seq $((limit * 4))); do
    if grep -q "Waiting for cache lock" "$out"; then seen="apt said it waits"; break; fi
    pids=$(apt_gets $runner)
    # (unquoted: one word per process)
    if apt_asleep $pids; then asleep=$((asleep + 1)); else asleep=0; fi
    if [ $asleep -ge 2 ]; then seen="apt-get found asleep on the lock"; break; fi
    for pid in $pids; do
      since[$pid]=${since[$pid]:-$SECONDS}
      if [ $((SECONDS - since[$pid])) -ge 30 ]; then seen="an apt-get still running after 30 s"; break 2; fi
    done
    kill -0 $runner 2>/dev/null || break
    sleep 0.25
  done
  kill -0 $runner 2>/dev/null || ended_before=yes
  touch "$work/release"
  wait $runner || status=$?
  wait $holder || true
  trap - EXIT
  echo "--- $name (apt seen: $seen, $((SECONDS - start)) s)"
  cat "$out"
  [ "$ended_before" = no ] || fail "$name: deps.sh came back (exit $status) while the lock was held"
  [ "$status" -eq 0 ] || fail "$name: deps.sh failed (exit $status) after waiting for the lock"
  grep -q "waiting up to [0-9]* s for the package lock" "$out" || fail "$name: deps.sh did not say it waits for the lock"
  [ "$seen" != none ] || fail "$name: apt was not seen waiting for the lock in ${limit} s"
}

run_case talking
run_case quiet APT_CONFIG="$work/quiet.conf"
grep -q "Waiting for cache lock" "$work/out-quiet" && fail "quiet: apt printed its wait; the case tests nothing"
rm -rf "$work"
echo "deps lock: ok"
