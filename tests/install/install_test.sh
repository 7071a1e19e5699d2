#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR (as `make install` does), or builds the Debian
# package and unpacks it into a temporary root (as `make package` does), and checks the tree:
# exactly the runtime files, the host link, and the demo and the scan demo run through the link.
#   install_test.sh install|package BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
mode=$1 build=$2 source=$3 work=$4 version=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

case $mode in
  install)
    root=$work/destdir prefix=/usr/local
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null
    ;;
  package)
    root=$work/root prefix=/usr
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
    share/doc/vorbaseapi/README.md share/doc/vorbaseapi/LICENSE
  (cd "$source/examples" && find . -type f | sed 's|^\./|lib/vorbaseapi/examples/|')
  (cd "$source/docs" && find . -type f | sed 's|^\./|share/doc/vorbaseapi/docs/|')
} | sort)
actual=$(cd "$root$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the installed files differ from the expected ones (< expected, > installed)"
fi
[ -L "$link" ] || fail "$link is not a link"
[ "$(readlink "$link")" = ../lib/vorbaseapi/vorlua ] || fail "$link points to $(readlink "$link")"

# Run through the link from an unrelated folder: the host must find its folder at the link's
# target, which is where it creates its logs and finds the module, the libraries and dll/.
mkdir -p "$work/elsewhere" "$work/scan"
cd "$work/elsewhere"
"$link" "$dir/examples/demo.lua" >"$work/demo.out" 2>&1 || { cat "$work/demo.out" >&2; fail "demo.lua"; }
grep -q "VorBaseApi loaded: 31 functions" "$work/demo.out" || fail "demo: module not loaded"
grep -q "^write .*: ok, 21 bytes" "$work/demo.out" || { cat "$work/demo.out" >&2; fail "demo: base library did not work"; }
[ -f "$dir/local_log/hvbase.log" ] || fail "no local_log/hvbase.log beside the installed host"
[ ! -e "$root$prefix/bin/local_log" ] || fail "logs beside the link, not beside the host"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the demo wrote into the working folder"

"$link" "$dir/examples/scan_demo.lua" "$work/scan" >"$work/scan.out" 2>&1 || { cat "$work/scan.out" >&2; fail "scan_demo.lua"; }
grep -q '"nsname": "Vor.Test.EICAR.UNOFFICIAL"' "$work/scan.out" || { cat "$work/scan.out" >&2; fail "scan demo: no finding"; }

rm -rf "$work"
echo "$mode: ok"
