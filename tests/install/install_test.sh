#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR (as `make install` does), or builds the Debian
# package and unpacks it into a temporary root (as `make package` does), and checks the tree:
# exactly the runtime files, the host link, the links that keep the run-time data out of the
# install folder, and the demo and the scan demo run through the link, by root and by a user
# without rights there. The package is then installed, removed and purged with dpkg in that
# root: a removal leaves nothing under /usr, a purge takes the data.
#   install_test.sh install|package BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
mode=$1 build=$2 source=$3 work=$4 version=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
# In a sanitizer build: LeakSanitizer's exit scan of the thread-local blocks of a library
# unloaded at exit (the base library, which the module gives back) may read freed memory and
# crash its tracer, as the layout falls. Without those blocks as roots it reports every leak
# still, and possibly more, never fewer.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}use_tls=0"
rm -rf "$work"
mkdir -p "$work"

case $mode in
  install)
    root=$work/destdir prefix=/usr/local state=/usr/local/var config=/usr/local/etc
    # What an install that kept its data in its own folder left there moves to the new places.
    old=$root$prefix/lib/vorbaseapi
    mkdir -p "$old/local_log" "$old/log"
    echo "an old record" >"$old/local_log/hvbase.log"
    echo "an old result" >"$old/log/results.txt"
    printf '/var/tmp/old-results' >"$old/logpath.dat"
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null
    grep -qx "an old record" "$root$state/log/vorbaseapi/hvbase.log" || fail "the old log did not move"
    grep -qx "an old result" "$root$state/lib/vorbaseapi/results.txt" || fail "the old results did not move"
    [ "$(cat "$root$config/vorbaseapi/logpath.dat")" = /var/tmp/old-results ] || fail "the old logpath.dat did not move"
    rm "$root$config/vorbaseapi/logpath.dat"
    ;;
  package)
    root=$work/root prefix=/usr state=/var config=/etc
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
    deb=$(ls "$work"/pkg/*.deb)
    [ "$(dpkg-deb -f "$deb" Package)" = vorbaseapi ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
    depends=$(dpkg-deb -f "$deb" Depends)
    for dep in liblua5.3-0 libclamav libssl3; do
      [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
    done
    dpkg-deb -x "$deb" "$root"
    ;;
  *) fail "unknown mode $mode" ;;
esac

dir=$root$prefix/lib/vorbaseapi
link=$root$prefix/bin/vorlua

# Exactly these files: the runtime, the examples, the documents; nothing built for the tests.
expected=$( {
  printf '%s\n' bin/vorlua lib/vorbaseapi/vorlua lib/vorbaseapi/VorBaseApi.so lib/vorbaseapi/HvBase.so \
    lib/vorbaseapi/VorCloudScan.so lib/vorbaseapi/dll/libpyrcore.so lib/vorbaseapi/dll/signatures/vortest.hdb \
    lib/vorbaseapi/local_log lib/vorbaseapi/log lib/vorbaseapi/logpath.dat \
    share/doc/vorbaseapi/README.md share/doc/vorbaseapi/LICENSE
  (cd "$source/examples" && find . -type f | sed 's|^\./|lib/vorbaseapi/examples/|')
  (cd "$source/docs" && find . -type f | sed 's|^\./|share/doc/vorbaseapi/docs/|')
} | sort)
actual=$(cd "$root$prefix" && find . \( -type f -o -type l \) -not -path "./var/*" -not -path "./etc/*" | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the installed files differ from the expected ones (< expected, > installed)"
fi
[ -L "$link" ] || fail "$link is not a link"
[ "$(readlink "$link")" = ../lib/vorbaseapi/vorlua ] || fail "$link points to $(readlink "$link")"
# The run-time data lives where the system keeps it: the folder's names are links there.
for pair in "local_log $state/log/vorbaseapi" "log $state/lib/vorbaseapi" "logpath.dat $config/vorbaseapi/logpath.dat"; do
  set -- $pair
  [ -L "$dir/$1" ] || fail "$dir/$1 is not a link"
  [ "$(realpath -m "$dir/$1")" = "$(realpath -m "$root$2")" ] || fail "$dir/$1 points to $(readlink "$dir/$1"), not $2"
done
[ -d "$root$state/log/vorbaseapi" ] && [ -d "$root$state/lib/vorbaseapi" ] || fail "the data folders are missing"
[ ! -e "$root$config/vorbaseapi/logpath.dat" ] || fail "a logpath.dat was installed"

# Run through the link from an unrelated folder: the host must find its folder at the link's
# target, which is where it creates its logs and finds the module, the libraries and dll/.
mkdir -p "$work/elsewhere" "$work/scan"
cd "$work/elsewhere"
"$link" "$dir/examples/demo.lua" >"$work/demo.out" 2>&1 || { cat "$work/demo.out" >&2; fail "demo.lua"; }
grep -q "VorBaseApi loaded: 31 functions" "$work/demo.out" || fail "demo: module not loaded"
grep -q "^write .*: ok, 21 bytes" "$work/demo.out" || { cat "$work/demo.out" >&2; fail "demo: base library did not work"; }
[ -f "$root$state/log/vorbaseapi/hvbase.log" ] || fail "no hvbase.log in $state/log/vorbaseapi"
grep -q "demo run at" "$root$state/lib/vorbaseapi/results.txt" || fail "no results in $state/lib/vorbaseapi"
[ ! -e "$root$prefix/bin/local_log" ] || fail "logs beside the link, not beside the host"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the demo wrote into the working folder"

"$link" "$dir/examples/scan_demo.lua" "$work/scan" >"$work/scan.out" 2>&1 || { cat "$work/scan.out" >&2; fail "scan_demo.lua"; }
grep -q '"nsname": "Vor.Test.EICAR.UNOFFICIAL"' "$work/scan.out" || { cat "$work/scan.out" >&2; fail "scan demo: no finding"; }

# A user without rights in the data folders: the saving functions fail, and standard error names
# the results file and why, once, with the rest of the demo working.
user=65534
as_user() { setpriv --reuid=$user --regid=$user --clear-groups -- "$@"; }
chmod 755 "$work"
mkdir -p "$work/user"
chown $user "$work/user"
(cd "$work/user" && as_user "$link" "$dir/examples/demo.lua") >"$work/user.out" 2>"$work/user.err" ||
  { cat "$work/user.out" "$work/user.err" >&2; fail "demo.lua as a user"; }
grep -q "^results file line: failed" "$work/user.out" || { cat "$work/user.out" >&2; fail "the results were saved where the user may not write"; }
saved="VorBaseApi: cannot save to '$dir/log/results.txt': Permission denied"
[ "$(grep -cxF "$saved" "$work/user.err")" = 1 ] || { cat "$work/user.err" >&2; fail "standard error lacks, once: $saved"; }
grep -q "^write .*: ok, 21 bytes" "$work/user.out" || fail "the base library did not work for the user"

# As the README tells: the user's log in HVBASE_LOG_FILE, the results in the file that the
# administrator made for the users' group, in the folder that $config/vorbaseapi/logpath.dat names.
shared=$root$state/lib/vorbaseapi/users
mkdir -p "$shared"
install -m 0664 -g $user /dev/null "$shared/results.txt"
printf '%s' "$shared" >"$root$config/vorbaseapi/logpath.dat"
(cd "$work/user" && HVBASE_LOG_FILE="$work/user/vorbaseapi.log" as_user "$link" "$dir/examples/demo.lua") \
  >"$work/user.out" 2>"$work/user.err" || { cat "$work/user.out" "$work/user.err" >&2; fail "demo.lua as a user, set up"; }
grep -q "^results file line: ok" "$work/user.out" || { cat "$work/user.out" "$work/user.err" >&2; fail "the user's results were not saved"; }
grep -q "demo run at" "$shared/results.txt" || fail "no results in the folder of logpath.dat"
grep -q "\[2\] VorBaseApi: \[RVK_WriteFile\]Enter RVK_WriteFile" "$work/user/vorbaseapi.log" || fail "no log in HVBASE_LOG_FILE"

# A results folder the user may not make: its cause on record is the refusal itself.
printf '%s' "$work/locked/results" >"$root$config/vorbaseapi/logpath.dat"
mkdir -m 755 "$work/locked"
(cd "$work/user" && HVBASE_LOG_FILE="$work/user/vorbaseapi.log" as_user "$link" "$dir/examples/demo.lua") >/dev/null 2>&1 || true
grep -qF "[5] HvBase: CreateDirectory '$work/locked/results': Permission denied" "$work/user/vorbaseapi.log" ||
  { cat "$work/user/vorbaseapi.log" >&2; fail "the cause of the refused folder"; }
rm -f "$root$config/vorbaseapi/logpath.dat"

if [ "$mode" = package ]; then
  # dpkg in a root of its own; the maintainer scripts act on it through DPKG_ROOT.
  target=$work/dpkg
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
  touch "$target/var/lib/dpkg/status"
  pkg=(dpkg --root="$target" --force-script-chrootless --force-depends --log=/dev/null)
  "${pkg[@]}" -i "$deb" >/dev/null 2>&1 || fail "dpkg -i"
  "$target/usr/bin/vorlua" "$target/usr/lib/vorbaseapi/examples/demo.lua" >/dev/null 2>&1 || fail "demo.lua in the dpkg root"
  [ -s "$target/var/log/vorbaseapi/hvbase.log" ] && [ -s "$target/var/lib/vorbaseapi/results.txt" ] || fail "no data in /var"
  "${pkg[@]}" -r vorbaseapi >/dev/null 2>&1 || fail "dpkg -r"
  [ -z "$(find "$target/usr" -mindepth 1 2>/dev/null)" ] || { find "$target/usr" >&2; fail "dpkg -r left files in /usr"; }
  [ -s "$target/var/lib/vorbaseapi/results.txt" ] || fail "dpkg -r took the results"
  "${pkg[@]}" --purge vorbaseapi >/dev/null 2>&1 || fail "dpkg --purge"
  for gone in var/log/vorbaseapi var/lib/vorbaseapi etc/vorbaseapi; do
    [ ! -e "$target/$gone" ] || fail "the purge left /$gone"
  done
fi

rm -rf "$work"
echo "$mode: ok"
