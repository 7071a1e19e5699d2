# The host inventory against the standard tools: an MD5 of a large file in the page cache, the
# process list with many processes, the TCP list with many sockets held by a helper.
if [ "$QUICK" = 1 ]; then mib=32; procs=50; sockets=200; else mib=1024; procs=2000; sockets=10000; fi

helpers=()
cleanup() {
  if [ ${#helpers[@]} -gt 0 ]; then kill "${helpers[@]}" 2>/dev/null || true; fi
  exec 9>&- 2>/dev/null || true
}
trap cleanup EXIT

big="$WORK/big.bin"
head -c "${mib}M" /dev/urandom >"$big"
cat "$big" >/dev/null
if [ "$mib" -ge 1024 ]; then label="$((mib / 1024)) GiB"; else label="$mib MiB"; fi
bench_row "RVK_GetFileHash, $label cached file" "md5sum" \
  "$(bench_lua call.lua RVK_GetFileHash "$big")" "md5sum $(printf '%q' "$big")"
rm -f "$big"

for _ in $(seq "$procs"); do
  sleep 3600 &
  helpers+=($!)
done
count=$(ls /proc | grep -c '^[0-9][0-9]*$')
bench_row "RVK_EnumProc, $count processes" "ps -ef" "$(bench_lua call.lua RVK_EnumProc)" "ps -ef"
kill "${helpers[@]}" 2>/dev/null || true
wait "${helpers[@]}" 2>/dev/null || true
helpers=()

# The helper holds its sockets until its standard input, a pipe held open here, closes.
mkfifo "$WORK/hold"
python3 "$BENCH_DIR/tools/sockets.py" "$sockets" <"$WORK/hold" >"$WORK/ready" &
helpers+=($!)
exec 9>"$WORK/hold"
for _ in $(seq 600); do
  grep -q ready "$WORK/ready" 2>/dev/null && break
  kill -0 "${helpers[0]}" 2>/dev/null || { echo "bench: socket helper failed" >&2; exit 1; }
  sleep 0.1
done
grep -q ready "$WORK/ready" || { echo "bench: socket helper not ready" >&2; exit 1; }
bench_row "RVK_GetTcpInfo, $sockets sockets" "ss -tanp" "$(bench_lua call.lua RVK_GetTcpInfo)" "ss -tanp"
