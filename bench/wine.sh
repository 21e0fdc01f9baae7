#!/usr/bin/env bash
# The Windows build under Wine against cmd's "dir /s /b" on the same tree (about 10,000 files
# in 1,000 folders, make_tree.py): the default listing of travanel.exe, and the ratio. Both run
# in one throwaway Wine prefix whose server stays up between the runs, rows to NUL.
#
#   bench/wine.sh            # builds build-win/travanel.exe when TRAVANEL_EXE is not given
#
# Environment: TRAVANEL_EXE (the executable), BENCH_DIR (where the tree lives, reused), RUNS (3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/travanel-bench}
RUNS=${RUNS:-3}
[ -x /usr/bin/time ] || { echo "wine.sh needs /usr/bin/time (package time)" >&2; exit 1; }
if [ -z "${TRAVANEL_EXE:-}" ]; then
  "$ROOT/scripts/build-windows.sh" >&2
  TRAVANEL_EXE=$ROOT/build-win/travanel.exe
fi
tree=$BENCH_DIR/wtree
if [ ! -d "$tree" ]; then
  echo "building $tree ..." >&2
  rm -rf "$tree.tmp"
  python3 "$ROOT/bench/make_tree.py" "$tree.tmp" 1000 10
  mv "$tree.tmp" "$tree"
fi

work=$(mktemp -d)
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 \
  WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d" LC_ALL=C.UTF-8
export HOME="$work/home"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
wineserver -p 600 >/dev/null 2>&1 || true

win_tree="Z:${tree//\//\\}"
# Wall seconds of one run (CPU times tell nothing here: cmd runs in a process of Wine's that
# is no child of the one timed).
timed() {
  /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1
}
wine "$TRAVANEL_EXE" "$win_tree" >/dev/null 2>&1  # warm-up: the tree and Wine's files cached
wine cmd /c dir /s /b "$win_tree" >/dev/null 2>&1
results=$(for ((run = 0; run < RUNS; ++run)); do
  echo "travanel $(timed wine "$TRAVANEL_EXE" "$win_tree")"
  echo "dir $(timed wine cmd /c dir /s /b "$win_tree")"
done)
rows=$(wine "$TRAVANEL_EXE" /NOTITLE /NOHEADER "$win_tree" 2>/dev/null | wc -l)

python3 - "$results" "$rows" <<'PY'
import statistics, sys
wall = {}
for line in sys.argv[1].splitlines():
    name, w = line.split()
    wall.setdefault(name, []).append(float(w))
t = statistics.median(wall["travanel"])
d = statistics.median(wall["dir"])
print(f"\nUnder Wine, {int(sys.argv[2]):,} rows (median wall time of the runs, rows to NUL)")
print(f"  {'travanel.exe (default listing)':<34} {t:8.2f} s")
print(f"  {'cmd /c dir /s /b':<34} {d:8.2f} s")
print(f"  {'ratio travanel / dir':<34} {t / d:8.2f}")
PY
