#!/usr/bin/env bash
# Cross-builds the Windows module, host and test doubles for 32-bit (i686, the target) and
# 64-bit Windows, then runs their tests under Wine. scripts/windows-deps.sh must have run
# (make test-windows runs both).
#
# Usage: scripts/windows-test.sh [ARCH ...]     ARCH: i686, x86_64 (default: both)
#   JOBS        (env) parallel build and test jobs (default: nproc)
#   WINEPREFIX  (env) the Wine prefix (default: build-win/wineprefix)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo_root"

arches=("$@")
if [ ${#arches[@]} -eq 0 ]; then arches=(i686 x86_64); fi
jobs=${JOBS:-$(nproc)}

export WINEPREFIX=${WINEPREFIX:-$repo_root/build-win/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

log() { echo "windows-test: $*"; }

for arch in "${arches[@]}"; do
  case "$arch" in
    i686 | x86_64) ;;
    *) echo "windows-test: unknown architecture $arch" >&2; exit 2 ;;
  esac
  log "building for $arch in build-win/$arch"
  cmake -S . -B "build-win/$arch" -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "build-win/$arch" -j "$jobs"
done

# One server for the whole run, started apart from ctest: a server that the first test's Wine
# started itself would keep that test's output pipes open, and ctest would wait on them forever.
wineserver -k >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1

failed=()
for arch in "${arches[@]}"; do
  # A Wine that cannot run programs of this width exits 0 and prints nothing; say so plainly
  # instead of leaving it to every test to fail on its missing output.
  usage=$(cd "build-win/$arch/bin" && wine ./vorlua.exe --help </dev/null 2>&1 || true)
  if [[ "$usage" != *usage:* ]]; then
    echo "windows-test: Wine does not run the $arch host (no usage text; got: ${usage:-nothing})" >&2
    failed+=("$arch")
    continue
  fi
  log "running the $arch tests under Wine"
  if ! (cd "build-win/$arch" && ctest --output-on-failure -j "$jobs"); then
    failed+=("$arch")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "windows-test: failed for ${failed[*]}" >&2
  exit 1
fi
log "all Windows tests passed (${arches[*]})"
