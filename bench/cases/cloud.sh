# A list scan of 1,000 files (100 with QUICK=1) through the cloud engine, against a verdict
# service on loopback that waits 10 ms before each answer; the yardstick is sha1sum over the same
# files, which hashes them as the module does and asks nobody.
n=1000
[ "$QUICK" = 1 ] && n=100
tools="$BIN/../tools/bin"
files="$WORK/files"
mkdir -p "$files"
python3 - "$files" "$n" "$WORK/list.json" <<'PY'
import json, os, sys
folder, count, listing = sys.argv[1], int(sys.argv[2]), sys.argv[3]
paths = []
for i in range(count):
    path = os.path.join(folder, "file-%04d.txt" % i)
    with open(path, "w") as f:
        f.write("cloud bench file %d\n" % i * 20)
    paths.append(path)
with open(listing, "w") as f:
    json.dump(paths, f)
PY
cat >"$WORK/cloud.lua" <<'LUA'
local api = require "VorBaseApi"
local list = assert(io.open(arg[1], "rb")):read("a")
local status, engine = api.RVK_CreateCloudEnginObj(0)
assert(status == 0, "no cloud engine")
local scanned, json = api.RVK_CloudScanFiles(engine, list)
assert(scanned == 0, "the list scan failed")
local rows = select(2, json:gsub('"file_path"', ""))
assert(rows == tonumber(arg[2]), "rows: " .. rows)
api.RVK_ReleaseCloudEnginObj(engine)
LUA
bench_row "cloud list scan, $n files, 10 ms an answer" "sha1sum" \
  "'$tools/with-verdict-service' --delay-ms 10 -- '$BIN/vorlua' '$WORK/cloud.lua' '$WORK/list.json' $n" \
  "sha1sum '$files'/* >/dev/null"
