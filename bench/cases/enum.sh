# File enumeration against find: the JSON list of every entry (no depth limit) and a script
# function called for every entry, over trees built here.
if [ "$QUICK" = 1 ]; then sizes=(1000 10000); ex_sizes=" 10000 "; else sizes=(10000 100000 1000000); ex_sizes=" 100000 1000000 "; fi

for n in "${sizes[@]}"; do
  tree="$WORK/tree$n"
  bench_tree "$tree" "$n"
  # The size of the JSON text, next to which the peak memory of the list is judged.
  BENCH_SHOW=1 "$BIN/vorlua" "$BENCH_DIR/lua/call.lua" RVK_EnumFiles "$tree" "" -1 2>&1 >/dev/null |
    awk -v n="$(bench_count "$n")" '{ printf "bench: JSON text of %s entries: %.1f MiB\n", n, $2 / 1048576 }' >&2
  bench_row "RVK_EnumFiles, $(bench_count "$n") entries" "find DIR" \
    "$(bench_lua call.lua RVK_EnumFiles "$tree" "" -1)" "find $(printf '%q' "$tree")"
  if [[ "$ex_sizes" == *" $n "* ]]; then
    bench_row "RVK_EnumFilesEx, $(bench_count "$n") entries" "find DIR" \
      "$(bench_lua enumex.lua "$tree")" "find $(printf '%q' "$tree")"
  fi
  rm -rf "$tree"
done
