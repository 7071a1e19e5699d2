#!/usr/bin/env bash
# Prepares everything the Windows cross-build needs on a Debian machine:
#   - mingw-w64 cross compilers (we use the -posix thread model, because the
#     -win32 variant has no std::thread / std::mutex),
#   - Wine (64-bit plus 32-bit) to run the cross-built tests,
#   - Lua 5.3 built from Debian's own source package as lua53.dll plus its
#     import library, for i686 and x86_64,
#   - a headless Wine prefix able to run both 32-bit and 64-bit programs,
#   - the build tools and the target-neutral sources the cross build takes from the machine
#     (GoogleTest's sources, RapidJSON's headers).
#
# Usage: scripts/windows-deps.sh [CACHE_DIR]
#   CACHE_DIR   where the Lua source and builds go (default: build-win/deps,
#               relative paths are taken from the repository root).
#   WINEPREFIX  (env) Wine prefix to prepare (default: build-win/wineprefix
#               under the repository root).
#
# Results:
#   CACHE_DIR/lua-i686/{include,lib,bin}    lua53.dll, liblua53.dll.a, lua.exe
#   CACHE_DIR/lua-x86_64/{include,lib,bin}
#
# Each step is skipped when its result is already there, so running the
# script again costs a few seconds.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

abspath() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$repo_root/$1" ;;
  esac
}

cache_dir=$(abspath "${1:-build-win/deps}")
wine_prefix=$(abspath "${WINEPREFIX:-build-win/wineprefix}")

APT_WHO=windows-deps
source "$repo_root/scripts/apt-lock.sh"

log() { echo "windows-deps: $*"; }

# ---------------------------------------------------------------------------
# 1. apt configuration: i386 for wine32, deb-src for the Lua source package.
# ---------------------------------------------------------------------------
apt_changed=0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding dpkg architecture i386 (needed by wine32)"
  $SUDO dpkg --add-architecture i386
  apt_changed=1
fi

src_file=/etc/apt/sources.list.d/windows-deps-src.sources
deb_sources=/etc/apt/sources.list.d/debian.sources

# Only files apt reads count (*.list, *.sources), not e.g. *.disabled ones.
have_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    if grep -qE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "$f"; then
      return 0
    fi
  done
  return 1
}

if ! have_deb_src; then
  if [ ! -f "$deb_sources" ]; then
    echo "windows-deps: no deb-src entry and no $deb_sources to copy one from" >&2
    exit 1
  fi
  # Mirror every "Types: deb" stanza of the machine's deb822 file as a
  # deb-src stanza with the same URIs, suites, components and key, so the
  # source we fetch matches the archive (or snapshot) the binaries come from.
  log "adding deb-src entries in $src_file (copied from $deb_sources)"
  awk '
    function flush() {
      if (is_deb && body != "") printf "Types: deb-src\n%s\n", body
      body = ""; is_deb = 0
    }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]*#/ { next }
    /^Types:/ { if ($0 ~ /(^|[[:space:]])deb([[:space:]]|$)/) is_deb = 1; next }
    { body = body $0 "\n" }
    END { flush() }
  ' "$deb_sources" | $SUDO tee "$src_file" >/dev/null
  if ! grep -q '^URIs:' "$src_file"; then
    $SUDO rm -f "$src_file"
    echo "windows-deps: could not derive a deb-src entry from $deb_sources" >&2
    exit 1
  fi
  apt_changed=1
fi

updated=0
refresh_lists() {
  log "apt-get update (waiting up to ${APT_LOCK_WAIT} s for the package lock if another apt or dpkg holds it)"
  apt_update -qq >/dev/null
  updated=1
}
if [ "$apt_changed" -eq 1 ]; then refresh_lists; fi

# ---------------------------------------------------------------------------
# 2. Packages.
# ---------------------------------------------------------------------------
packages=(
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386
  dpkg-dev   # dpkg-source, used by apt-get source to unpack
  cmake make
  googletest      # the sources, built for the target
  rapidjson-dev   # headers only, the same for every target
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]} (waiting up to ${APT_LOCK_WAIT} s for the package lock if another apt or dpkg holds it)"
  # Recommends would add fonts, gstreamer, desktop integration etc.; a
  # headless test runner needs none of them.
  if ! apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    if [ "$updated" -eq 1 ]; then exit 1; fi
    refresh_lists
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

for t in i686 x86_64; do
  for tool in gcc-posix g++-posix; do
    command -v "$t-w64-mingw32-$tool" >/dev/null || {
      echo "windows-deps: $t-w64-mingw32-$tool not found after install" >&2
      exit 1
    }
  done
done

# ---------------------------------------------------------------------------
# 3. Lua 5.3 source, from Debian's source package.
# ---------------------------------------------------------------------------
mkdir -p "$cache_dir"
find_lua_src() {
  local d
  for d in "$cache_dir"/lua5.3-*/; do
    if [ -f "$d/src/lua.h" ] && [ -f "$d/src/lapi.c" ]; then
      printf '%s\n' "${d%/}"
      return 0
    fi
  done
  return 1
}

lua_src=$(find_lua_src || true)
if [ -z "$lua_src" ]; then
  if ! apt-cache showsrc lua5.3 2>/dev/null | grep -q '^Package:' && [ "$updated" -eq 0 ]; then
    refresh_lists
  fi
  log "fetching Debian source package lua5.3 into $cache_dir"
  # dpkg-source applies Debian's patches; they change the Makefiles (which
  # we do not use: the DLL is built straight from the .c files below) and
  # the non-Windows branches of luaconf.h, so the Windows build is upstream's.
  (cd "$cache_dir" && apt-get source -qq lua5.3 >/dev/null 2>&1) || {
    echo "windows-deps: apt-get source lua5.3 failed" >&2
    (cd "$cache_dir" && apt-get source lua5.3) >&2 || true
    exit 1
  }
  lua_src=$(find_lua_src) || {
    echo "windows-deps: lua5.3 source not found in $cache_dir after apt-get source" >&2
    exit 1
  }
fi

# ---------------------------------------------------------------------------
# 4. lua53.dll + liblua53.dll.a (+ lua.exe) for each target.
# ---------------------------------------------------------------------------
# The core and standard libraries: everything in src/ except the two
# programs (lua.c, luac.c).
lua_core=(lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject
  lopcodes lparser lstate lstring ltable ltm lundump lvm lzio
  lauxlib lbaselib lbitlib lcorolib ldblib liolib lmathlib loslib lstrlib
  ltablib lutf8lib loadlib linit)
lua_headers=(lua.h luaconf.h lualib.h lauxlib.h lua.hpp)

build_lua() {
  local arch=$1
  local cc="$arch-w64-mingw32-gcc-posix"
  local out="$cache_dir/lua-$arch"
  local obj="$out/obj"
  mkdir -p "$out/include" "$out/lib" "$out/bin" "$obj"
  # Same defines as upstream's "mingw" make target: LUA_COMPAT_5_2 keeps the
  # library behaviour identical to the Linux liblua5.3, LUA_BUILD_AS_DLL
  # marks the API __declspec(dllexport) so only the API is exported.
  local cflags=(-O2 -Wall -DLUA_COMPAT_5_2 -DLUA_BUILD_AS_DLL)
  local f
  for f in "${lua_core[@]}"; do
    "$cc" "${cflags[@]}" -c "$lua_src/src/$f.c" -o "$obj/$f.o" &
  done
  wait
  local objs=()
  for f in "${lua_core[@]}"; do objs+=("$obj/$f.o"); done
  "$cc" -shared -static-libgcc -s -o "$out/bin/lua53.dll" "${objs[@]}" \
    -Wl,--out-implib,"$out/lib/liblua53.dll.a"
  # A stand-alone interpreter linked against the DLL, handy for running Lua
  # scripts under Wine.
  "$cc" "${cflags[@]}" -static-libgcc -s -o "$out/bin/lua.exe" \
    "$lua_src/src/lua.c" -L"$out/lib" -llua53
  for f in "${lua_headers[@]}"; do
    if [ -f "$lua_src/src/$f" ]; then
      cp "$lua_src/src/$f" "$out/include/"
    elif [ -f "$lua_src/etc/$f" ]; then
      cp "$lua_src/etc/$f" "$out/include/"
    elif [ "$f" = lua.hpp ]; then
      # Not every source tree ships lua.hpp; it is only the extern "C" wrapper.
      printf '%s\n' '// C++ wrapper for the Lua C headers.' \
        'extern "C" {' '#include "lua.h"' '#include "lualib.h"' \
        '#include "lauxlib.h"' '}' >"$out/include/lua.hpp"
    else
      echo "windows-deps: $f missing from $lua_src" >&2
      return 1
    fi
  done
  rm -rf "$obj"
}

pids=()
for arch in i686 x86_64; do
  out="$cache_dir/lua-$arch"
  if [ -f "$out/bin/lua53.dll" ] && [ -f "$out/lib/liblua53.dll.a" ] &&
    [ -f "$out/include/lua.hpp" ] && [ -f "$out/include/luaconf.h" ]; then
    continue
  fi
  log "building lua53.dll for $arch in $out (from $(basename "$lua_src"))"
  build_lua "$arch" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

# ---------------------------------------------------------------------------
# 5. Headless Wine prefix.
# ---------------------------------------------------------------------------
if [ ! -f "$wine_prefix/system.reg" ]; then
  log "creating Wine prefix $wine_prefix"
  mkdir -p "$(dirname "$wine_prefix")"
  (
    unset DISPLAY WAYLAND_DISPLAY
    export WINEPREFIX="$wine_prefix"
    export WINEDEBUG=-all
    # No Mono / Gecko: they are not installed and wineboot would otherwise
    # ask to download them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # With wine32 installed a plain 64-bit prefix is a wow64 prefix, which
    # runs both the i686 and the x86_64 builds.
    unset WINEARCH
    wineboot -i >/dev/null 2>&1
    wineserver -w
  )
  if [ ! -f "$wine_prefix/system.reg" ]; then
    echo "windows-deps: wineboot did not create $wine_prefix" >&2
    exit 1
  fi
fi

log "ready: lua in $cache_dir/lua-{i686,x86_64}, Wine prefix $wine_prefix"
