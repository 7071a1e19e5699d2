#!/usr/bin/env bash
# The build's signature step writes the test signature into a real signatures folder, and
# leaves a folder that is a link (to a system database, say), or a link in it, untouched.
#   signatures_link_test.sh SCRIPT SOURCE_FILE WORK_DIR
set -euo pipefail
script=$1 source=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/plain" "$work/system" "$work/inner/signatures" "$work/other"
name=$(basename "$source")
step() { cmake -DSOURCE="$source" -DDEST="$1" -P "$script" >/dev/null; }

step "$work/plain/signatures"
cmp -s "$source" "$work/plain/signatures/$name" || fail "a plain folder did not get the signature"

ln -s "$work/system" "$work/linked"
step "$work/linked"
[ -z "$(ls -A "$work/system")" ] || fail "written through a linked folder"
[ -L "$work/linked" ] || fail "the link was replaced"

echo "someone else's" >"$work/other/$name"
ln -s "$work/other/$name" "$work/inner/signatures/$name"
step "$work/inner/signatures"
[ "$(cat "$work/other/$name")" = "someone else's" ] || fail "written through a linked file"
rm -rf "$work"
echo ok
