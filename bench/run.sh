#!/usr/bin/env bash
# Travanel against its peers on one generated tree, in one run: listing speed, hashing speed,
# start-up time and peak memory. Prints a table of medians and ratios (see bench/README.md).
#
#   bench/run.sh
#
# Environment:
#   BENCH_DIR  where the trees and data live, reused between runs (/tmp/travanel-bench)
#   BUILD_DIR  the Release build folder of travanel (build-perf); TRAVANEL a ready binary
#   RUNS       timed runs per command, after one warm-up run (3)
#   BENCH_BIG  1 also measures peak memory on a 1,000,000-file tree (builds it once: ~1.5 GB)
#   COLD       0 skips the cold-cache table that a run as root adds (bench/cold.sh)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/travanel-bench}
BUILD_DIR=${BUILD_DIR:-$ROOT/build-perf}
RUNS=${RUNS:-3}
BENCH_BIG=${BENCH_BIG:-0}
OUT=$BENCH_DIR/out
mkdir -p "$BENCH_DIR" "$OUT"

# --- tools -------------------------------------------------------------------------------
missing=()
command -v bfs >/dev/null || missing+=(bfs)
command -v fdfind >/dev/null || command -v fd >/dev/null || missing+=(fd-find)
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v qemu-img >/dev/null || missing+=(qemu-utils)
command -v sfdisk >/dev/null || missing+=(fdisk)
command -v mke2fs >/dev/null || missing+=(e2fsprogs)
command -v mkntfs >/dev/null || missing+=(ntfs-3g)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi
FD=$(command -v fdfind || command -v fd)

if [ -z "${TRAVANEL:-}" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" --target travanel >/dev/null
  TRAVANEL=$BUILD_DIR/src/travanel
fi
BARE=$OUT/bare_walk
cc -O2 -pthread -o "$BARE" "$ROOT/bench/bare_walk.c"

# --- data (built once, reused) -------------------------------------------------------------
make_tree() {  # folder, folders, files per folder
  if [ ! -d "$1" ]; then
    echo "building $1 ($2 folders x $3 files) ..."
    rm -rf "$1.tmp"
    python3 "$ROOT/bench/make_tree.py" "$1.tmp" "$2" "$3"
    mv "$1.tmp" "$1"
  fi
}
TREE=$BENCH_DIR/tree
make_tree "$TREE" 30000 10
EMPTY=$BENCH_DIR/empty
mkdir -p "$EMPTY"
BIGFILE_DIR=$BENCH_DIR/bigfile
if [ ! -f "$BIGFILE_DIR/1GiB.bin" ]; then
  mkdir -p "$BIGFILE_DIR"
  head -c 1073741824 /dev/urandom >"$BIGFILE_DIR/1GiB.bin.tmp"
  mv "$BIGFILE_DIR/1GiB.bin.tmp" "$BIGFILE_DIR/1GiB.bin"
fi
SMALL=$BENCH_DIR/small
if [ ! -d "$SMALL" ]; then
  python3 - "$SMALL.tmp" <<'EOF'
import os, random, sys
rng = random.Random(7)
data = bytes(rng.getrandbits(8) for _ in range(16384))
os.makedirs(sys.argv[1])
for i in range(20000):
    with open(os.path.join(sys.argv[1], f"f{i:05d}.bin"), "wb") as f:
        f.write(data[: rng.randint(512, 16384)])
EOF
  mv "$SMALL.tmp" "$SMALL"
fi

DOCS=$BENCH_DIR/documents
[ -d "$DOCS" ] || python3 "$ROOT/bench/make_documents.py" "$DOCS" 2000
PDFS=$BENCH_DIR/pdfs
[ -d "$PDFS" ] || python3 "$ROOT/bench/make_documents.py" "$PDFS" 300 pdf
# ZIP archives of 32,768 and 65,535 entries "dNNNNN/f": one folder per entry.
ZIPS=$BENCH_DIR/zips
for count in 32768 65535; do
  if [ ! -f "$ZIPS/folders$count.zip" ]; then
    mkdir -p "$ZIPS"
    python3 "$ROOT/tests/fixtures/zip/make_zip.py" folders "$ZIPS/folders$count.zip.tmp" "$count"
    mv "$ZIPS/folders$count.zip.tmp" "$ZIPS/folders$count.zip"
  fi
done

# --- timing --------------------------------------------------------------------------------
# group NAME then pairs of "label" "command": hyperfine, warm cache, median of RUNS runs.
group() {
  local name=$1
  shift
  local args=()
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  local prepare=()
  [ -n "${PREPARE:-}" ] && prepare=(--prepare "$PREPARE")
  # NOSHELL=1: no shell in between (for milliseconds); the output goes to /dev/null.
  local shell=(-S bash)
  [ "${NOSHELL:-0}" = 1 ] && shell=(-N)
  hyperfine "${shell[@]}" --warmup 1 --runs "$RUNS" --style none "${prepare[@]}" \
    --export-json "$OUT/$name.json" "${args[@]}" >/dev/null 2>"$OUT/$name.err" ||
    { cat "$OUT/$name.err"; exit 1; }
}

FMT='"%f",%s,%TY-%Tm-%Td %TH:%TM:%TS,%AY-%Am-%Ad %AH:%AM:%AS,%BY-%Bm-%Bd %BH:%BM:%BS,"%h/"\n'
echo "listing: $(find "$TREE" -type f | wc -l) files in $(find "$TREE" -type d | wc -l) folders"
group listing \
  travanel "$TRAVANEL '$TREE' > '$OUT/travanel.csv'" \
  "travanel one thread" "TRAVANEL_READ_AHEAD=0 $TRAVANEL '$TREE' > '$OUT/travanel1.csv'" \
  "find -printf" "find '$TREE' -type f -printf '$FMT' > '$OUT/find.csv'" \
  "bfs -printf" "bfs '$TREE' -type f -printf '$FMT' > '$OUT/bfs.csv'" \
  "fd -l" "$FD -HI -t f -l . '$TREE' > '$OUT/fd.txt'" \
  "bare walker" "'$BARE' '$TREE' > '$OUT/bare.txt'"

# The progress line costs nothing visible: the same listing with standard error on a
# terminal (script(1) makes one), drawing the line and with TRAVANEL_PROGRESS=0.
group progress \
  "progress line" "script -qfec \"$TRAVANEL '$TREE' > '$OUT/progress.csv'\" /dev/null" \
  "no progress line" "script -qfec \"TRAVANEL_PROGRESS=0 $TRAVANEL '$TREE' > '$OUT/progress0.csv'\" /dev/null"

# The database target on the same tree: into a new file each run, then over the same rows.
DB=$OUT/list.db
PREPARE="rm -f '$DB' '$DB-journal'" group sqlite_new \
  "new database" "$TRAVANEL /SQLiteTarget '$DB' '$TREE' > /dev/null"
group sqlite_refresh \
  "refresh" "$TRAVANEL /SQLiteTarget '$DB' '$TREE' > /dev/null"
DB_ROWS=$(sqlite3 "$DB" 'SELECT count(*) FROM IndexData')
cmp -s "$OUT/travanel.csv" "$OUT/travanel1.csv" ||
  echo "WARNING: the read-ahead output differs from the one-thread output" >&2

# A disk image: the same 50,000 files listed from an ext4 volume and from an NTFS volume
# inside dynamic VHDX images (read in user space through libvhdi and libfsext or libfsntfs) and
# from a folder.
VTREE=$BENCH_DIR/vtree
make_tree "$VTREE" 5000 10
VHDX=$BENCH_DIR/vtree.vhdx
if [ ! -f "$VHDX" ]; then
  echo "building $VHDX ..."
  raw=$BENCH_DIR/vtree.raw
  rm -f "$raw" && truncate -s 512M "$raw"
  printf 'label: gpt\nstart=2048, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n' |
    sfdisk --no-reread --no-tell-kernel -q "$raw"
  mke2fs -q -t ext4 -N 80000 -d "$VTREE" -E offset=1048576 "$raw" 500M
  qemu-img convert -f raw -O vhdx "$raw" "$VHDX.tmp" && rm -f "$raw" && mv "$VHDX.tmp" "$VHDX"
fi
NTFS_VHDX=$BENCH_DIR/vtree-ntfs.vhdx
if [ ! -f "$NTFS_VHDX" ]; then
  echo "building $NTFS_VHDX ..."
  # The NTFS volume is filled without mounting by the test tool on libntfs-3g.
  copy_tree=$BUILD_DIR/tests/ntfs_copy_tree
  if [ ! -x "$copy_tree" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" --target ntfs_copy_tree >/dev/null
  fi
  raw=$BENCH_DIR/vtree-ntfs.raw
  rm -f "$raw" && truncate -s 512M "$raw"
  mkntfs -F -Q -q "$raw" 2>/dev/null
  "$copy_tree" "$raw" "$VTREE"
  qemu-img convert -f raw -O vhdx "$raw" "$NTFS_VHDX.tmp" && rm -f "$raw" &&
    mv "$NTFS_VHDX.tmp" "$NTFS_VHDX"
fi
group vdisk \
  "travanel image" "$TRAVANEL '$VHDX' > '$OUT/vdisk.csv'" \
  "travanel NTFS image" "$TRAVANEL '$NTFS_VHDX' > '$OUT/vdisk_ntfs.csv'" \
  "travanel folder" "$TRAVANEL '$VTREE' > '$OUT/vfolder.csv'"

# Hashing through a VHD: 256 MiB of files on an ext4 volume inside a dynamic VHD and inside a
# fixed VHD of the same content (built once with mke2fs -d and qemu-img).
VHD_DIR=$BENCH_DIR/vhd
if [ ! -f "$VHD_DIR/fixed.vhd" ]; then
  echo "building $VHD_DIR ..."
  rm -rf "$VHD_DIR.tmp" && mkdir -p "$VHD_DIR.tmp/files"
  for i in 1 2 3 4; do head -c 67108864 /dev/urandom > "$VHD_DIR.tmp/files/part$i.bin"; done
  truncate -s 320M "$VHD_DIR.tmp/disk.raw"
  mke2fs -q -t ext4 -d "$VHD_DIR.tmp/files" "$VHD_DIR.tmp/disk.raw"
  qemu-img convert -f raw -O vpc -o subformat=dynamic "$VHD_DIR.tmp/disk.raw" \
    "$VHD_DIR.tmp/dynamic.vhd"
  qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on "$VHD_DIR.tmp/disk.raw" \
    "$VHD_DIR.tmp/fixed.vhd"
  rm -rf "$VHD_DIR.tmp/files" "$VHD_DIR.tmp/disk.raw" && mv "$VHD_DIR.tmp" "$VHD_DIR"
fi
group vhd_hash \
  "dynamic VHD" "$TRAVANEL /USECOLUMNS Name,MD5 '$VHD_DIR/dynamic.vhd' > '$OUT/vhd_dynamic.csv'" \
  "fixed VHD" "$TRAVANEL /USECOLUMNS Name,MD5 '$VHD_DIR/fixed.vhd' > '$OUT/vhd_fixed.csv'"
cmp -s "$OUT/vhd_dynamic.csv" "$OUT/vhd_fixed.csv" ||
  echo "WARNING: the dynamic VHD's digests differ from the fixed VHD's" >&2

SAVED_RUNS=$RUNS
RUNS=${HASH_RUNS:-3}
group hash_big \
  "travanel /MD5" "$TRAVANEL /USECOLUMNS MD5 '$BIGFILE_DIR' > '$OUT/md5.csv'" \
  "openssl md5" "openssl dgst -md5 '$BIGFILE_DIR/1GiB.bin' > '$OUT/md5.txt'" \
  "travanel /SHA256" "$TRAVANEL /USECOLUMNS SHA256 '$BIGFILE_DIR' > '$OUT/sha.csv'" \
  "openssl sha256" "openssl dgst -sha256 '$BIGFILE_DIR/1GiB.bin' > '$OUT/sha.txt'"
group hash_small \
  "travanel /MD5" "$TRAVANEL /USECOLUMNS MD5 '$SMALL' > '$OUT/md5s.csv'" \
  "openssl md5" "find '$SMALL' -type f -print0 | xargs -0 openssl dgst -md5 > '$OUT/md5s.txt'" \
  "travanel /SHA256" "$TRAVANEL /USECOLUMNS SHA256 '$SMALL' > '$OUT/shas.csv'" \
  "openssl sha256" "find '$SMALL' -type f -print0 | xargs -0 openssl dgst -sha256 > '$OUT/shas.txt'"
RUNS=$SAVED_RUNS
group properties \
  "AUTHORS,Title" "$TRAVANEL /USECOLUMNS Name,AUTHORS,System.Title '$DOCS' > '$OUT/docs.csv'" \
  "one thread" "TRAVANEL_PROPERTY_READ_AHEAD=0 $TRAVANEL /USECOLUMNS Name,AUTHORS,System.Title '$DOCS' > '$OUT/docs1.csv'"
group pdf_properties \
  "PDF" "$TRAVANEL /USECOLUMNS Name,AUTHORS,System.Title '$PDFS' > '$OUT/pdfs.csv'" \
  "PDF one thread" "TRAVANEL_PROPERTY_READ_AHEAD=0 $TRAVANEL /USECOLUMNS Name,AUTHORS,System.Title '$PDFS' > '$OUT/pdfs1.csv'"
DOC_FILES=$(find "$DOCS" -type f | wc -l)
for pair in docs pdfs; do
  cmp -s "$OUT/$pair.csv" "$OUT/${pair}1.csv" ||
    echo "WARNING: the parallel $pair output differs from the one-thread output" >&2
done
# Every entry, its folder row and both digests: twice the entries should take twice the time.
ZIP_COLUMNS="/USECOLUMNS Name,Size,MD5,SHA256 /A '*'"
group zip \
  "zip 32768" "$TRAVANEL $ZIP_COLUMNS '$ZIPS/folders32768.zip' > '$OUT/zip32k.csv'" \
  "zip 65535" "$TRAVANEL $ZIP_COLUMNS '$ZIPS/folders65535.zip' > '$OUT/zip65k.csv'"
RUNS=$((SAVED_RUNS * 10))
NOSHELL=1 group startup \
  travanel "'$TRAVANEL' '$EMPTY'" \
  "find" "find '$EMPTY'"
RUNS=$SAVED_RUNS

# The hash runs only count when travanel printed the same digest as openssl.
want=$(awk '{print $NF}' "$OUT/md5.txt")
grep -qi "$want" "$OUT/md5.csv" || echo "WARNING: travanel printed no or another MD5 of the 1 GiB file"
want=$(awk '{print $NF}' "$OUT/sha.txt")
grep -qi "$want" "$OUT/sha.csv" || echo "WARNING: travanel printed no or another SHA256 of the 1 GiB file"

max_rss_mb() {  # command...: peak resident set of one run, in MB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ {printf "%.1f", $6 / 1024}'
}
RSS_TREE=$(max_rss_mb "$TRAVANEL" "$TREE")
RSS_BIG=-
if [ "$BENCH_BIG" = 1 ]; then
  make_tree "$BENCH_DIR/tree1m" 100000 10
  RSS_BIG=$(max_rss_mb "$TRAVANEL" "$BENCH_DIR/tree1m")
fi

# --- table ---------------------------------------------------------------------------------
python3 - "$OUT" "$RSS_TREE" "$RSS_BIG" "$(uptime | sed 's/.*load average: //')" "$DB_ROWS" \
  "$DOC_FILES" <<'EOF'
import json, sys
out, rss_tree, rss_big, load, db_rows, doc_files = sys.argv[1:7]

def medians(name):
    results = json.load(open(f"{out}/{name}.json"))["results"]
    return [(r["command"], r["median"], r["user"] + r["system"]) for r in results]

def table(name, title, pairs):
    rows = medians(name)
    wall = {label: median for label, median, _ in rows}
    cpu = {label: c for label, _, c in rows}
    print(f"\n{title}")
    print(f"  {'command':<18} {'wall s (median)':>16} {'cpu s (mean)':>13}")
    for label, median, c in rows:
        print(f"  {label:<18} {median:16.3f} {c:13.3f}")
    print(f"  {'ratio (their time / ours)':<40} {'wall':>6} {'cpu':>6}  target")
    for text, ours, theirs, target in pairs:
        w, c = wall[theirs] / wall[ours], cpu[theirs] / cpu[ours]
        verdict = f"wall {'met' if w >= target else 'NOT met'}, cpu {'met' if c >= target else 'NOT met'}"
        print(f"  {text:<40} {w:6.2f} {c:6.2f}  >= {target:.2f} {verdict}")

print(f"load average at the end: {load}")
table("listing", "Default listing of the tree (speed-up = their time / travanel's time)", [
    ("find -printf", "travanel", "find -printf", 6.0),
    ("bfs -printf", "travanel", "bfs -printf", 1.8),
    ("fd -l", "travanel", "fd -l", 1.0),
    ("bare walker (at most 1.5x its time)", "travanel", "bare walker", 1 / 1.5),
    ("one thread (TRAVANEL_READ_AHEAD=0)", "travanel", "travanel one thread", 1.5),
])
table("progress", "Progress line on a terminal (time without it / time with it)", [
    ("progress line (at most 1.02x the time)", "progress line", "no progress line", 1 / 1.02),
])
table("hash_big", "Hashes of one 1 GiB file", [
    ("MD5: openssl dgst", "travanel /MD5", "openssl md5", 0.9),
    ("SHA256: openssl dgst", "travanel /SHA256", "openssl sha256", 0.9),
])
table("hash_small", "Hashes of 20,000 small files", [
    ("MD5: openssl dgst", "travanel /MD5", "openssl md5", 0.9),
    ("SHA256: openssl dgst", "travanel /SHA256", "openssl sha256", 0.9),
])
vdisk = {label: (median, c) for label, median, c in medians("vdisk")}
print("\n50,000 files of an ext4 and of an NTFS volume inside a VHDX against the same files in a folder")
for label in ("travanel image", "travanel NTFS image", "travanel folder"):
    w, c = vdisk[label]
    print(f"  {label:<19} {w:15.3f} {c:13.3f}")
for label, name in (("travanel image", "ext4"), ("travanel NTFS image", "NTFS")):
    print(f"  {name} image / folder time: wall {vdisk[label][0] / vdisk['travanel folder'][0]:.2f},"
          f" cpu {vdisk[label][1] / vdisk['travanel folder'][1]:.2f}")
vhd = {label: (median, c) for label, median, c in medians("vhd_hash")}
print("\nMD5 of 256 MiB of files on an ext4 volume inside a dynamic and a fixed VHD")
for label in ("dynamic VHD", "fixed VHD"):
    w, c = vhd[label]
    print(f"  {label:<19} {w:15.3f} {c:13.3f}  {256 / w:8.1f} MiB/s")
print(f"  dynamic / fixed time: wall {vhd['dynamic VHD'][0] / vhd['fixed VHD'][0]:.2f},"
      f" cpu {vhd['dynamic VHD'][1] / vhd['fixed VHD'][1]:.2f}  target <= 1.2")
print(f"\nDatabase target ({int(db_rows):,} rows of the tree; rows per second of the wall median)")
for name, label, target in (("sqlite_new", "new database", 100000), ("sqlite_refresh", "refresh", 80000)):
    (_, median, c), = medians(name)
    rate = int(db_rows) / median
    print(f"  {label:<14} {rate:10,.0f} rows/s  ({median:.3f} s wall, {c:.3f} s cpu)"
          f"  target >= {target:,}: {'met' if rate >= target else 'NOT met'}")
def one_against_parallel(name, title, count, one, parallel):
    rows = {label: (median, c) for label, median, c in medians(name)}
    print(f"\n{title}")
    for label, shown in ((one, "one thread"), (parallel, "parallel")):
        median, c = rows[label]
        print(f"  {shown:<10} {count / median:10,.0f} files/s  ({median:.3f} s wall, {c:.3f} s cpu)")
    print(f"  parallel / one thread: {rows[one][0] / rows[parallel][0]:.2f}x (target >= 1.8)")
one_against_parallel("properties", "Document properties (/USECOLUMNS Name,AUTHORS,System.Title over"
                     f" {int(doc_files):,} mixed files)", int(doc_files), "one thread", "AUTHORS,Title")
one_against_parallel("pdf_properties", "PDF properties (the same columns over 300 PDFs of eight pages)",
                     300, "PDF one thread", "PDF")
zip_rows = {label: (median, c) for label, median, c in medians("zip")}
print("\nZIP archives with one folder per entry, both digests (per 1,000 entries; wall / cpu)")
for label, count in (("zip 32768", 32768), ("zip 65535", 65535)):
    w, c = zip_rows[label]
    print(f"  {count:>6,} entries {w * 1000 / count * 1000:8.1f} ms {c * 1000 / count * 1000:8.1f} ms")
w_ratio = zip_rows["zip 65535"][0] / zip_rows["zip 32768"][0]
c_ratio = zip_rows["zip 65535"][1] / zip_rows["zip 32768"][1]
print(f"  65,535 / 32,768 entries: wall {w_ratio:.2f}, cpu {c_ratio:.2f} (linear: 2.00; target <= 2.2:"
      f" cpu {'met' if c_ratio <= 2.2 else 'NOT met'})")
start = {label: (median, c) for label, median, c in medians("startup")}
print("\nStart-up on an empty folder (whole process; wall median / cpu mean)")
for label in ("travanel", "find"):
    w, c = start[label]
    print(f"  {label:<10} {w * 1000:7.1f} ms {c * 1000:7.1f} ms")
print(f"  target <= find's: wall {'met' if start['travanel'][0] <= start['find'][0] else 'NOT met'},"
      f" cpu {'met' if start['travanel'][1] <= start['find'][1] else 'NOT met'}")
print("\nPeak memory (max RSS)")
print(f"  300,000-file tree: {rss_tree} MB")
print(f"  1,000,000-file tree: {rss_big} MB" + ("  (BENCH_BIG=1 to measure)" if rss_big == "-" else
      f"  (target <= 20 MB: {'met' if float(rss_big) <= 20 else 'NOT met'})"))
EOF

# Cold cache (root only: the page cache is dropped before each run).
if [ "$(id -u)" = 0 ] && [ "${COLD:-1}" != 0 ]; then
  TRAVANEL=$TRAVANEL BENCH_DIR=$BENCH_DIR TREE=$TREE OUT=$OUT RUNS=$RUNS BARE=$BARE \
    "$ROOT/bench/cold.sh"
fi

# Depth: a chain of 10,000 and of 20,000 folders, time and peak memory side by side.
TRAVANEL=$TRAVANEL BENCH_DIR=$BENCH_DIR RUNS=$RUNS "$ROOT/bench/deep.sh"

# The PostgreSQL target beside the SQLite rows above (skipped when no server can be started).
TRAVANEL=$TRAVANEL BENCH_DIR=$BENCH_DIR TREE=$TREE OUT=$OUT RUNS=$RUNS "$ROOT/bench/postgres.sh"
