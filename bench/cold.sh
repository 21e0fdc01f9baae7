#!/usr/bin/env bash
# The listing with the page cache dropped before each run (root only): travanel, bfs, fd and the
# bare walker on a tree and on a copy of /usr, then the bare walker with 1, 2, 4 and 8 folders
# read at once (`bare_walk -j N`), which shows how many requests in flight this device rewards,
# and with 1 and 8 with each batch's entries stat'ed in inode order (`bare_walk -i`).
# Run by bench/run.sh when it runs as root, or alone:
#
#   TRAVANEL=build-perf/src/travanel TREE=/tmp/travanel-bench/tree bench/cold.sh
#
# Environment: TRAVANEL (the binary), TREE (the tree to list), BENCH_DIR (where the copy of /usr
# lives, reused), OUT (outputs), RUNS (timed runs per command, at least 3), BARE (bare_walk).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/travanel-bench}
OUT=${OUT:-$BENCH_DIR/out}
RUNS=${RUNS:-3}
[ "$RUNS" -ge 3 ] || RUNS=3
: "${TRAVANEL:?the travanel binary to measure}" "${TREE:?the tree to list}"
[ "$(id -u)" = 0 ] || { echo "cold.sh drops the page cache: run it as root" >&2; exit 1; }
mkdir -p "$OUT"
if [ -z "${BARE:-}" ]; then
  BARE=$OUT/bare_walk
  cc -O2 -pthread -o "$BARE" "$ROOT/bench/bare_walk.c"
fi
FD=$(command -v fdfind || command -v fd)

# The copy of /usr keeps its folders, names, links, sizes and dates; files are sparse (a listing
# reads no content), so it costs inodes, not gigabytes.
USR=$BENCH_DIR/usr
if [ ! -d "$USR" ]; then
  echo "building $USR (the shape of /usr) ..." >&2
  rm -rf "$USR.tmp"
  python3 - /usr "$USR.tmp" <<'EOF'
import os, sys
source, target = sys.argv[1:3]
for folder, subfolders, names in os.walk(source):
    copy = os.path.join(target, os.path.relpath(folder, source))
    os.makedirs(copy, exist_ok=True)
    for name in names + [s for s in subfolders if os.path.islink(os.path.join(folder, s))]:
        path, new = os.path.join(folder, name), os.path.join(copy, name)
        st = os.lstat(path)
        if os.path.islink(path):
            os.symlink(os.readlink(path), new)
        elif os.path.isfile(path):
            with open(new, "wb") as f:
                f.truncate(st.st_size)
            os.utime(new, ns=(st.st_atime_ns, st.st_mtime_ns))
EOF
  mv "$USR.tmp" "$USR"
fi

DROP='sync; echo 3 > /proc/sys/vm/drop_caches'
FMT='"%f",%s,%TY-%Tm-%Td %TH:%TM:%TS,%AY-%Am-%Ad %AH:%AM:%AS,%BY-%Bm-%Bd %BH:%BM:%BS,"%h/"\n'
cold() {  # NAME then pairs of "label" "command"
  local name=$1 args=()
  shift
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  hyperfine -S bash --runs "$RUNS" --style none --prepare "$DROP" \
    --export-json "$OUT/$name.json" "${args[@]}" >/dev/null 2>"$OUT/$name.err" ||
    { cat "$OUT/$name.err"; exit 1; }
}
listing() {  # NAME FOLDER
  cold "$1" \
    travanel "$TRAVANEL '$2' > '$OUT/$1_travanel.csv'" \
    "travanel one thread" "TRAVANEL_READ_AHEAD=0 $TRAVANEL '$2' > '$OUT/$1_travanel1.csv'" \
    "bfs -printf" "bfs '$2' -type f -printf '$FMT' > /dev/null" \
    "fd -l" "$FD -HI -t f -l . '$2' > /dev/null" \
    "bare walker" "'$BARE' '$2' > /dev/null"
}
listing cold_tree "$TREE"
listing cold_usr "$USR"
cold cold_scaling \
  "1 in flight" "'$BARE' -j 1 '$TREE' > /dev/null" \
  "2 in flight" "'$BARE' -j 2 '$TREE' > /dev/null" \
  "4 in flight" "'$BARE' -j 4 '$TREE' > /dev/null" \
  "8 in flight" "'$BARE' -j 8 '$TREE' > /dev/null" \
  "1i in flight, inode order" "'$BARE' -i -j 1 '$TREE' > /dev/null" \
  "8i in flight, inode order" "'$BARE' -i -j 8 '$TREE' > /dev/null"
for name in cold_tree cold_usr; do
  cmp -s "$OUT/${name}_travanel.csv" "$OUT/${name}_travanel1.csv" ||
    echo "WARNING: $name: the read-ahead output differs from the one-thread output" >&2
done

python3 - "$OUT" "$(find "$TREE" | wc -l)" "$(find "$USR" | wc -l)" <<'EOF'
import json, sys
out, tree_items, usr_items = sys.argv[1:4]

def rows(name):
    return [(r["command"], r["median"], r["user"] + r["system"])
            for r in json.load(open(f"{out}/{name}.json"))["results"]]

print("\nCold cache (page cache dropped before each run; wall median, cpu mean)")
for name, title in (("cold_tree", f"the tree, {int(tree_items):,} items"),
                    ("cold_usr", f"the copy of /usr, {int(usr_items):,} items")):
    results = rows(name)
    bare = dict((label, wall) for label, wall, _ in results)["bare walker"]
    print(f"  {title}")
    print(f"    {'command':<20} {'wall s':>8} {'cpu s':>8} {'/ bare walker':>14}")
    for label, wall, cpu in results:
        print(f"    {label:<20} {wall:8.3f} {cpu:8.3f} {wall / bare:14.2f}")
scaling = rows("cold_scaling")
one = scaling[0][1]
print("  the bare walker on the tree by folders read at once (wall s, speed-up over one;")
print("  i: each batch stat'ed in inode order):")
print("    " + "  ".join(f"{label.split()[0]}: {wall:.3f} s {one / wall:.2f}x"
                         for label, wall, _ in scaling))
EOF
