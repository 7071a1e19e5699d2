#!/usr/bin/env bash
# scripts/deps.sh on a machine whose package lock another apt or dpkg holds (as automatic
# updates do on a fresh machine): it waits for the lock and says so, instead of failing at once.
# The lock is held here the way dpkg holds it (an fcntl lock on the front-end lock file) until
# apt says that it waits for it, however slow a loaded machine makes apt to get there; deps.sh is
# told that make is missing, so that it runs apt-get, which then finds it installed.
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

# struct flock of x86-64 Linux: type, whence, (pad), start, len, pid, (pad). F_SETLKW: should a
# real apt hold the lock now, take it after that one.
perl -MFcntl -e '
  open(my $fh, ">>", $ARGV[0]) or die "open $ARGV[0]: $!";
  my $lock = pack("ssx4qqix4", F_WRLCK, 0, 0, 0, 0);
  fcntl($fh, F_SETLKW, $lock) or die "lock: $!";
  open(my $note, ">", $ARGV[1]) or die; close $note;
  for (1 .. $ARGV[3] * 10) { last if -e $ARGV[2]; select(undef, undef, undef, 0.1); }' \
  /var/lib/dpkg/lock-frontend "$work/held" "$work/release" "$limit" &
holder=$!
trap 'kill $holder 2>/dev/null || true' EXIT
for _ in $(seq 600); do [ -e "$work/held" ] && break; kill -0 $holder 2>/dev/null || break; sleep 0.5; done
[ -e "$work/held" ] || fail "the lock could not be taken for the test"

start=$(date +%s)
PATH="$work/bin:$PATH" "$deps" >"$work/out" 2>&1 &
runner=$!
# The lock is given back once apt says it waits for it (or deps.sh has ended without waiting).
for _ in $(seq $((limit * 10))); do
  grep -q "Waiting for cache lock" "$work/out" && break
  kill -0 $runner 2>/dev/null || break
  sleep 0.1
done
ended_before=no
kill -0 $runner 2>/dev/null || ended_before=yes
touch "$work/release"
status=0
wait $runner || status=$?
took=$(( $(date +%s) - start ))
cat "$work/out"
[ "$ended_before" = no ] || fail "deps.sh came back (exit $status) while the lock was held"
[ "$status" -eq 0 ] || fail "deps.sh failed (exit $status) after waiting for the lock"
grep -q "waiting up to [0-9]* s for the package lock" "$work/out" || fail "deps.sh did not say it waits for the lock"
grep -q "Waiting for cache lock" "$work/out" || fail "apt did not say that it waited"
wait "$holder" || true
rm -rf "$work"
echo "deps lock: ok (${took} s)"
