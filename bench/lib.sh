# Shared measuring helpers of the benchmark cases. A case sources this file and prints one
# row per operation with bench_row; bench/run collects the rows into one table.
#
# Environment a case receives from bench/run:
#   BIN    the build's bin/ folder (vorlua, the module, the libraries, dll/)
#   WORK   a temporary folder of its own, removed afterwards
#   BENCH_KEEP  a folder kept across runs (build/bench-keep), for fixtures made once
#   QUICK  1 for small sizes (CI keeps the suite working with it; it never judges speed)
#   RUNS   timed runs per command (the median is reported)

: "${RUNS:=5}"
: "${QUICK:=0}"
BENCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# bench_once_s CMD: the wall time in seconds of one run of CMD (a shell command line), measured
# by hyperfine.
bench_once_s() {
  local json="$WORK/.hyperfine.$$.json"
  hyperfine --style none --runs 1 --export-json "$json" "$1" >/dev/null 2>&1 \
    || { echo "bench: command failed: $1" >&2; return 1; }
  python3 -c 'import json,sys; print("%.6f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$json"
  rm -f "$json"
}

# bench_median_s CMD: median wall time in seconds of CMD over RUNS runs, after one warm-up run.
bench_median_s() {
  bench_paired_s "$1" "" | cut -d' ' -f1
}

# bench_paired_s CMD_A CMD_B: the median wall times of two commands, "A B", over RUNS pairs of
# runs after one warm-up run each. The runs alternate, so that a change in the machine's load
# while they run weighs on both alike. An empty CMD_B is not run (its median is 0).
bench_paired_s() {
  local a=() b=() i t
  bench_once_s "$1" >/dev/null || return 1
  if [ -n "$2" ]; then bench_once_s "$2" >/dev/null || return 1; fi
  for ((i = 0; i < RUNS; i++)); do
    t=$(bench_once_s "$1") || return 1
    a+=("$t")
    t=0
    if [ -n "$2" ]; then t=$(bench_once_s "$2") || return 1; fi
    b+=("$t")
  done
  python3 -c '
import statistics, sys
half = (len(sys.argv) - 1) // 2
print("%.4f %.4f" % (statistics.median(map(float, sys.argv[1:1 + half])), statistics.median(map(float, sys.argv[1 + half:]))))
' "${a[@]}" "${b[@]}"
}

# bench_peak_mib CMD: peak resident memory in MiB of one run of CMD, from /usr/bin/time.
bench_peak_mib() {
  local out="$WORK/.time.$$"
  /usr/bin/time -f '%M' -o "$out" sh -c "$1" >/dev/null 2>&1 \
    || { echo "bench: command failed: $1" >&2; return 1; }
  awk '{ printf "%.1f\n", $1 / 1024 }' "$out"
  rm -f "$out"
}

# bench_row OPERATION TOOL OURS_CMD TOOL_CMD: times both commands in alternating runs,
# measures their memory and prints one tab-separated row: operation, tool, our median, the tool's median, our peak, the tool's peak.
bench_row() {
  local times ours tool ours_mem tool_mem
  times=$(bench_paired_s "$3" "$4") || return 1
  read -r ours tool <<<"$times"
  ours_mem=$(bench_peak_mib "$3") || return 1
  tool_mem=$(bench_peak_mib "$4") || return 1
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$ours" "$tool" "$ours_mem" "$tool_mem"
}

# bench_lua SCRIPT [ARG ...]: the command line that runs bench/lua/SCRIPT in the build's host,
# its arguments quoted for the shell.
bench_lua() {
  local script="$BENCH_DIR/lua/$1"
  shift
  printf '%q ' "$BIN/vorlua" "$script" "$@"
}

# bench_tree DIR COUNT: makes a tree of COUNT entries below DIR (folders of at most 100
# entries, empty files).
bench_tree() {
  python3 "$BENCH_DIR/tools/maketree.py" "$1" "$2"
}

# bench_count COUNT: COUNT as a row shows it (10k, 1M).
bench_count() {
  local n=$1
  if [ $((n % 1000000)) -eq 0 ]; then echo "$((n / 1000000))M"
  elif [ $((n % 1000)) -eq 0 ]; then echo "$((n / 1000))k"
  else echo "$n"; fi
}
