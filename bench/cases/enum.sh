# File enumeration against find and bfs: the JSON list of every entry (no depth limit) and a
# script function called for every entry, over /usr, the Linux 6.1 source tree (Debian's
# linux-source-6.1, unpacked once into the kept folder and reused) and a tree made here.
# QUICK=1 lists a small made tree only.

# The Linux source tree, unpacked from its Debian package the first time and kept: a tree is
# reused only once it was unpacked whole.
linux_tree() {
  local dir="$BENCH_KEEP/linux-source-6.1" tarball=/usr/src/linux-source-6.1.tar.xz
  if [ ! -d "$dir" ]; then
    [ -f "$tarball" ] || { echo "bench: $tarball missing (make bench installs linux-source-6.1)" >&2; return 1; }
    rm -rf "$dir.part" && mkdir -p "$dir.part"
    tar -xJf "$tarball" -C "$dir.part" && mv "$dir.part/linux-source-6.1" "$dir" && rmdir "$dir.part"
  fi
  echo "$dir"
}

# NAME DIR: the rows of one tree, each of our two functions against find and against bfs.
enum_rows() {
  local name=$1 dir=$2 entries folders json count
  entries=$(find "$dir" -mindepth 1 | wc -l)
  folders=$(find "$dir" -mindepth 1 -type d | wc -l)
  count=$(awk -v n="$entries" 'BEGIN { if (n >= 1e6) printf "%.1fM", n / 1e6; else if (n >= 1e3) printf "%dk", n / 1e3 + 0.5; else print n }')
  # The size of the JSON text, next to which the peak memory of the list is judged.
  json=$(BENCH_SHOW=1 "$BIN/vorlua" "$BENCH_DIR/lua/call.lua" RVK_EnumFiles "$dir" "" -1 2>&1 >/dev/null |
    awk '{ printf "%.1f", $2 / 1048576 }')
  echo "bench: $name: $entries entries, $folders folders, JSON text $json MiB" >&2
  for tool in find bfs; do
    bench_row "RVK_EnumFiles, $name ($count, JSON $json MiB)" "$tool DIR" \
      "$(bench_lua call.lua RVK_EnumFiles "$dir" "" -1)" "$tool $(printf '%q' "$dir")"
  done
  for tool in find bfs; do
    bench_row "RVK_EnumFilesEx, $name ($count)" "$tool DIR" "$(bench_lua enumex.lua "$dir")" "$tool $(printf '%q' "$dir")"
  done
}

if [ "$QUICK" = 1 ]; then
  synthetic=10000
else
  synthetic=1000000
  enum_rows /usr /usr
  enum_rows linux-6.1 "$(linux_tree)"
fi
tree="$WORK/tree$synthetic"
bench_tree "$tree" "$synthetic"
enum_rows "made tree" "$tree"
rm -rf "$tree"
