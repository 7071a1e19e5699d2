#!/usr/bin/env bash
# A run-time library that cannot be had names the path tried and the cause, on standard error
# once for each load of the module and as a cause record in the log, for each case of the table:
# each case is a host folder of its own holding what the case names, and a Lua text run there.
#   load_failure_test.sh VORLUA VORBASEAPI HVBASE HVBASE_WITHOUT_RELEASE LUA53 WORK_DIR
set -euo pipefail
vorlua=$1 module=$2 hvbase=$3 norelease=$4 lua=$5 work=$6
failures=0
rm -rf "$work"
mkdir -p "$work"

# case name | base library (none, real, text, norelease) | host (vorlua or lua5.3) | Lua text |
# the cause ("$d" is the host folder) | the library's path
cases=(
  "no base library|none|vorlua|for i = 1, 3 do api.RVK_PathIsDir('/') end|No such file or directory|\$d/HvBase.so"
  "a base library that is no library|text|vorlua|api.RVK_PathIsDir('/')|\$d/HvBase.so: invalid ELF header|\$d/HvBase.so"
  "a base library without ReleaseObject|norelease|vorlua|api.RVK_PathIsDir('/')|lacks the entry point ReleaseObject|\$d/HvBase.so"
  "no engine library|real|vorlua|api.RVK_PYRCreateEnginObj(0) api.RVK_PYRCreateEnginObj(1)|\$d/dll/libpyrcore.so: cannot open shared object file: No such file or directory|\$d/dll/libpyrcore.so"
  "no cloud library|real|vorlua|api.RVK_CreateCloudEnginObj(1) api.RVK_CreateCloudEnginObj(1)|No such file or directory|\$d/VorCloudScan.so"
  "the stock interpreter|none|lua5.3|api.RVK_PathIsDir('/')|No such file or directory|\$l/HvBase.so"
)
lua_folder=$(dirname "$(realpath "$lua")")
# A module built with a sanitizer loads into an interpreter built without one only when its
# runtime comes first.
preload=$(ldd "$module" | awk '/libasan|libtsan|libclang_rt\.(asan|tsan)/ {print $3; exit}')
for entry in "${cases[@]}"; do
  IFS='|' read -r name base host text cause library <<<"$entry"
  d=$work/${name// /_}
  mkdir -p "$d"
  cp "$vorlua" "$module" "$d/"
  case $base in
    real) cp "$hvbase" "$d/HvBase.so" ;;
    norelease) cp "$norelease" "$d/HvBase.so" ;;
    text) head -c 200 /dev/zero | tr '\0' 'x' >"$d/HvBase.so" ;;
  esac
  l=$lua_folder
  cause=${cause//\$d/$d} library=${library//\$d/$d}
  library=${library//\$l/$l}
  script="package.cpath = '$d/?.so;' .. package.cpath
local api = require 'VorBaseApi'
$text
require 'VorBaseApi'"
  program=$d/vorlua
  [ "$host" = lua5.3 ] && program=$lua
  status=0
  run=("$program")
  [ "$host" = lua5.3 ] && [ -n "$preload" ] && run=(env LD_PRELOAD="$preload" "$program")
  (cd "$d" && HVBASE_LOG_FILE="$d/causes.log" "${run[@]}" -e "$script") >"$d/out" 2>"$d/err" || status=$?
  line="VorBaseApi: cannot load '$library': $cause"
  record="[5] VorBaseApi: LoadLibrary '$library': $cause"
  problems=()
  [ "$status" = 0 ] || problems+=("exit $status")
  [ "$(grep -cxF "$line" "$d/err")" = 1 ] || problems+=("standard error lacks, once: $line")
  grep -qF " $record" "$d/causes.log" 2>/dev/null || problems+=("the log lacks: $record")
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    printf 'FAILED %s:\n' "$name" >&2
    printf '  %s\n' "${problems[@]}" >&2
    printf -- '--- stderr\n%s\n--- log\n%s\n' "$(cat "$d/err")" "$(cat "$d/causes.log" 2>/dev/null)" >&2
  fi
done
# A host folder whose name would drive a terminal: the line names it escaped, as the log does.
d=$work/$'term\033[2Jx'
mkdir -p "$d"
cp "$vorlua" "$module" "$d/"
(cd "$d" && HVBASE_LOG_FILE="$work/escaped.log" "$d/vorlua" -e "require 'VorBaseApi'.RVK_PathIsDir('/')") >/dev/null 2>"$work/escaped.err" || true
escaped="$work/term\\x1b[2Jx/HvBase.so"
if [ "$(grep -cxF "VorBaseApi: cannot load '$escaped': No such file or directory" "$work/escaped.err")" != 1 ] ||
   grep -q $'\033' "$work/escaped.err" "$work/escaped.log" ||
   ! grep -qF "LoadLibrary '$escaped': No such file or directory" "$work/escaped.log"; then
  failures=$((failures + 1))
  printf 'FAILED a host folder with an escape character:\n%s\n%s\n' "$(cat -v "$work/escaped.err")" "$(cat -v "$work/escaped.log")" >&2
fi

# Without HVBASE_LOG_FILE the record goes only into a log folder that is there: the folder of a
# host that is not ours (the stock interpreter's) gets none of the module's.
if [ ! -e "$lua_folder/local_log" ]; then
  d=$work/no_base_library
  (cd "$work" && HVBASE_LOG_FILE= LD_PRELOAD="$preload" "$lua" -e "package.cpath = '$d/?.so;' .. package.cpath
require('VorBaseApi').RVK_PathIsDir('/')") >/dev/null 2>&1 || true
  if [ -e "$lua_folder/local_log" ]; then
    failures=$((failures + 1))
    echo "FAILED: the stock interpreter's folder got $lua_folder/local_log" >&2
    rm -rf "$lua_folder/local_log"
  fi
fi
rm -rf "$work"
echo "${#cases[@]} cases, $failures failed"
[ "$failures" = 0 ]
