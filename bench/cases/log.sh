# What the log costs a cheap call: many RVK_PathIsDir calls at the default threshold (an entry
# and an exit record each) against the same calls with those records off (HVBASE_LOG_LEVEL=3).
# The log is a file of its own, begun empty for every run, at the default size bound.
if [ "$QUICK" = 1 ]; then calls=2000; else calls=100000; fi

log="$WORK/hvbase.log"
call="$(bench_lua repeat.lua "$calls" RVK_PathIsDir /tmp)"
fresh="rm -f $(printf '%q' "$log") $(printf '%q' "$log.1");"
bench_row "$(bench_count "$calls") RVK_PathIsDir, records on (level 2)" "records off (level 3)" \
  "$fresh HVBASE_LOG_FILE=$(printf '%q' "$log") $call" \
  "$fresh HVBASE_LOG_FILE=$(printf '%q' "$log") HVBASE_LOG_LEVEL=3 $call"
# The run must really have written its records: two per call.
rm -f "$log" "$log.1"
HVBASE_LOG_FILE="$log" sh -c "$call" >/dev/null
# The old file exists only when the run passed the size bound; a missing one is no failure.
records=$( { cat "$log"; [ ! -e "$log.1" ] || cat "$log.1"; } | grep -c 'RVK_PathIsDir' || true)
if [ "$records" -ne $((2 * calls)) ]; then
  echo "bench: $records records for $calls calls" >&2
  exit 1
fi
