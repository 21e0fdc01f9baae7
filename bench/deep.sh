#!/usr/bin/env bash
# A chain of folders with one file per level, 10,000 and 20,000 levels deep: peak memory and
# time of a default listing. Both should double with the depth (no path kept per level).
# Then the 10,000-level chain with an MD5 column against the same walk without it: hashing
# opens each file in the folder the walk holds open, so the ratio stays small.
# Run by bench/run.sh, or alone:
#
#   TRAVANEL=build/src/travanel bench/deep.sh
#
# Environment: TRAVANEL (the binary), BENCH_DIR (where the chains live, reused), RUNS (3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/travanel-bench}
RUNS=${RUNS:-3}
: "${TRAVANEL:?the travanel binary to measure}"
[ -x /usr/bin/time ] || { echo "deep.sh needs /usr/bin/time (package time)" >&2; exit 1; }

for levels in 10000 20000; do
  chain=$BENCH_DIR/chain$levels
  if [ ! -d "$chain" ]; then
    echo "building $chain ..." >&2
    rm -rf "$chain.tmp"
    python3 "$ROOT/bench/make_chain.py" "$chain.tmp" "$levels"
    mv "$chain.tmp" "$chain"
  fi
done

# One line per run: levels, wall seconds, peak resident MB. The rows (each with its whole
# path) go to /dev/null.
measure() {
  /usr/bin/time -f "%e %M" "$TRAVANEL" "$BENCH_DIR/chain$1" 2>&1 >/dev/null | tail -1 |
    awk -v levels="$1" '{printf "%s %s %.1f\n", levels, $1, $2 / 1024}'
}
"$TRAVANEL" "$BENCH_DIR/chain10000" >/dev/null  # warm-up
results=$(for ((run = 0; run < RUNS; ++run)); do measure 10000; measure 20000; done)
# Wall seconds of the 10,000-level walk with the name column only, and with an MD5 column.
walk_seconds() {
  /usr/bin/time -f "%e" "$TRAVANEL" /USECOLUMNS "$1" "$BENCH_DIR/chain10000" 2>&1 >/dev/null |
    tail -1
}
hashes=$(for ((run = 0; run < RUNS; ++run)); do
  echo "$(walk_seconds Name) $(walk_seconds Name,MD5)"
done)

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in sys.argv[1].splitlines():
    levels, wall, rss = line.split()
    rows.setdefault(int(levels), []).append((float(wall), float(rss)))
print("\nChain of folders, one file per level (median of the runs; rows to /dev/null)")
print(f"  {'levels':>8} {'wall s':>8} {'peak MB':>8}")
med = {}
for levels in sorted(rows):
    wall = statistics.median(w for w, _ in rows[levels])
    rss = statistics.median(r for _, r in rows[levels])
    med[levels] = (wall, rss)
    print(f"  {levels:>8,} {wall:8.2f} {rss:8.1f}")
w = med[20000][0] / med[10000][0]
m = med[20000][1] / med[10000][1]
print(f"  20,000 / 10,000 levels: time {w:.2f}, memory {m:.2f} (linear: 2.00; target <= 2.5:"
      f" time {'met' if w <= 2.5 else 'NOT met'}, memory {'met' if m <= 2.5 else 'NOT met'})")
PY

python3 - "$hashes" <<'PY'
import statistics, sys
pairs = [tuple(map(float, line.split())) for line in sys.argv[1].splitlines()]
plain = statistics.median(p for p, _ in pairs)
hashed = statistics.median(h for _, h in pairs)
ratio = hashed / plain if plain > 0 else float("inf")
print("\nChain of 10,000 folders with an MD5 column against the walk without (median)")
print(f"  names only {plain:.2f} s, with MD5 {hashed:.2f} s: ratio {ratio:.2f}"
      f" (target <= 3: {'met' if ratio <= 3 else 'NOT met'})")
PY
