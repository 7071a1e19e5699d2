# The scan of many files: RVK_PYRScanFile over dir/* on its workers against clamd's thread
# pool (clamdscan --multiscan --fdpass; clamd started here on a socket of its own with the same
# database, MaxThreads equal to our workers, its clean-file cache off as our engine's is) and
# against clamscan, one file at a time. The tree holds files of 1 KiB to 1 MiB (sizes evenly
# spread on a log scale), a few of them the standard anti-virus test file; the database holds
# random MD5 signatures and the test file's. Our time is the whole process, the engine's
# database load included; clamd has loaded its database before it is timed.

case_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Debian's packages would start their services and freshclam's updates on installation; none
# of them is needed here, and nothing may reach the network.
if ! command -v clamd >/dev/null || ! command -v clamdscan >/dev/null || ! command -v clamscan >/dev/null; then
  echo "clamav-freshclam clamav-freshclam/update_method select manual" | debconf-set-selections 2>/dev/null || true
  policy=/usr/sbin/policy-rc.d
  added_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && added_policy=1
  fi
  "$case_dir/../../scripts/deps.sh" clamav clamav-daemon clamdscan >&2
  if [ "$added_policy" = 1 ]; then rm -f "$policy"; fi
fi

workers=$(nproc)
[ "$workers" -gt 8 ] && workers=8
if [ "$QUICK" = 1 ]; then files=200; max_kib=64; signatures=20000; else files=5000; max_kib=1024; signatures=200000; fi

mkdir -p "$WORK/db" "$WORK/tree" "$WORK/tmp" "$WORK/host/dll"
python3 - "$WORK" "$files" "$max_kib" "$signatures" <<'PY'
import math, os, random, sys
work, files, max_kib, signatures = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(18)
eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + "EICAR-STANDARD-ANTIVIRUS" + "-TEST-FILE!$H+H*"
with open(os.path.join(work, "db", "bench.hdb"), "w") as db:
    db.write("44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.EICAR\n")
    for i in range(signatures):
        db.write("%032x:%d:Bench.Random.%d\n" % (rng.getrandbits(128), rng.randint(1024, max_kib * 1024), i))
for i in range(files):
    path = os.path.join(work, "tree", "f%05d.bin" % i)
    with open(path, "wb") as f:
        if i % 1000 == 7:
            f.write(eicar.encode())
        else:
            size = int(math.exp(rng.uniform(math.log(1024), math.log(max_kib * 1024))))
            f.write(os.urandom(size))
PY

# Our host: its own folder (the module derives every path from the executable's), with the
# bench database as the engine's signatures.
cp "$BIN/vorlua" "$BIN/VorBaseApi.so" "$BIN/HvBase.so" "$WORK/host/"
cp "$BIN/dll/libpyrcore.so" "$WORK/host/dll/"
ln -s "$WORK/db" "$WORK/host/dll/signatures"
cat >"$WORK/scan.lua" <<'LUA'
local api = require "VorBaseApi"
local status, engine = api.RVK_PYRCreateEnginObj(0)
assert(status == 0, "engine creation failed")
local scanned, json = api.RVK_PYRScanFile(engine, arg[1] .. "/*")
assert(scanned == 0 and json:find('"hit": 1', 1, true), "scan failed")
api.RVK_PYRReleaseEnginObj(engine)
LUA

cat >"$WORK/clamd.conf" <<CONF
LocalSocket $WORK/clamd.sock
PidFile $WORK/clamd.pid
TemporaryDirectory $WORK/tmp
DatabaseDirectory $WORK/db
LogFile $WORK/clamd.log
Foreground yes
MaxThreads $workers
DisableCache yes
SelfCheck 0
CONF
clamd --config-file="$WORK/clamd.conf" >/dev/null 2>&1 &
clamd_pid=$!
trap 'kill "$clamd_pid" 2>/dev/null; wait "$clamd_pid" 2>/dev/null' EXIT
clamdscan --config-file="$WORK/clamd.conf" --ping 120:1 >/dev/null 2>&1 || { echo "bench: clamd did not start" >&2; exit 1; }

# clamdscan and clamscan answer 1 when they find something, which they must here.
found() { printf 'sh -c %q' "$1 >/dev/null; [ \$? -eq 1 ]"; }
ours="cd '$WORK/host' && VORSCAN_THREADS=$workers ./vorlua '$WORK/scan.lua' '$WORK/tree' >/dev/null"
label="scan $files files, $workers workers"
bench_row "$label" "clamdscan --multiscan" "$ours" \
  "$(found "clamdscan --config-file='$WORK/clamd.conf' --multiscan --fdpass --no-summary '$WORK/tree'")"
bench_row "$label" "clamscan" "$ours" \
  "$(found "clamscan --disable-cache --no-summary -d '$WORK/db' -r '$WORK/tree'")"
ours1="cd '$WORK/host' && VORSCAN_THREADS=1 ./vorlua '$WORK/scan.lua' '$WORK/tree' >/dev/null"
bench_row "scan $files files, one at a time" "clamscan" "$ours1" \
  "$(found "clamscan --disable-cache --no-summary -d '$WORK/db' -r '$WORK/tree'")"
