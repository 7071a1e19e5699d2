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

# The same list scan over large files (8 of 64 MiB, 4 of 8 MiB with QUICK=1), each hashed whole
# with MD5 and SHA-1 in one read: against the slower of md5sum and sha1sum over the same files,
# each of which reads them once for its one digest.
big=8
size_mib=64
[ "$QUICK" = 1 ] && big=4 && size_mib=8
large="$WORK/large"
mkdir -p "$large"
python3 - "$large" "$big" "$size_mib" "$WORK/large.json" <<'PY'
import json, os, sys
folder, count, mib, listing = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
block = os.urandom(1 << 20)
paths = []
for i in range(count):
    path = os.path.join(folder, "large-%02d.bin" % i)
    with open(path, "wb") as f:
        for j in range(mib):
            f.write(bytes([i, j]) + block[2:])
    paths.append(path)
with open(listing, "w") as f:
    json.dump(paths, f)
PY
md5_s=$(bench_median_s "md5sum '$large'/* >/dev/null")
sha1_s=$(bench_median_s "sha1sum '$large'/* >/dev/null")
slower=md5sum
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) else 1)' "$md5_s" "$sha1_s" || slower=sha1sum
bench_row "cloud list scan, $big files of $size_mib MiB, MD5+SHA-1" "$slower, the slower" \
  "'$tools/with-verdict-service' -- '$BIN/vorlua' '$WORK/cloud.lua' '$WORK/large.json' $big" \
  "$slower '$large'/* >/dev/null"
