#!/usr/bin/env bash
# The PostgreSQL database target beside the SQLite one, on the same tree: rows per second into
# a new table, refreshing the same rows, and four processes writing one new table at once
# (each a share of the tree's top folders). Starts a throwaway server (as the postgres user
# under root) on a Unix socket in a temporary folder and stops it at the end; when none can be
# started the rows are skipped. bench/run.sh runs it last; alone:
#
#   TRAVANEL=build-perf/src/travanel bench/postgres.sh
#
# Environment: TRAVANEL (required), BENCH_DIR (/tmp/travanel-bench), TREE ($BENCH_DIR/tree),
# OUT ($BENCH_DIR/out), RUNS (3). The SQLite rows come from run.sh's results in OUT when
# present, else they are measured here.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/travanel-bench}
TREE=${TREE:-$BENCH_DIR/tree}
OUT=${OUT:-$BENCH_DIR/out}
RUNS=${RUNS:-3}
: "${TRAVANEL:?set TRAVANEL to the travanel binary}"
mkdir -p "$OUT"
[ -d "$TREE" ] || python3 "$ROOT/bench/make_tree.py" "$TREE" 30000 10

skip() { echo "PostgreSQL rows skipped: $*"; exit 0; }
BIN=$(pg_config --bindir 2>/dev/null || true)
[ -x "$BIN/initdb" ] || BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$BIN" ] && [ -x "$BIN/initdb" ] || skip "no initdb (apt-get install postgresql)"
if ! command -v hyperfine >/dev/null; then
  apt-get install -y -qq hyperfine >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq hyperfine >/dev/null; } || skip "no hyperfine"
fi

PG=$(mktemp -d /tmp/travanel-pg-XXXXXX)
chmod 755 "$PG"
AS=()
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || skip "no postgres user to run the server as"
  chown postgres "$PG"
  AS=(runuser -u postgres --)
fi
stop() {
  "${AS[@]}" "$BIN/pg_ctl" stop -m fast -w -D "$PG/data" >/dev/null 2>&1 || true
  rm -rf "$PG"
}
trap stop EXIT
"${AS[@]}" "$BIN/initdb" -D "$PG/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
  --no-instructions >"$PG/initdb.log" 2>&1 || skip "initdb failed: $(tail -1 "$PG/initdb.log")"
"${AS[@]}" "$BIN/pg_ctl" start -w -t 60 -D "$PG/data" -l "$PG/log" \
  -o "-c listen_addresses='' -c unix_socket_directories='$PG'" >/dev/null ||
  skip "the server did not start: $(tail -1 "$PG/log")"
URI="postgresql://postgres@/postgres?host=$PG"
PSQL=(psql -X -A -t -q -h "$PG" -U postgres -d postgres)
DROP="${PSQL[*]} -c 'DROP TABLE IF EXISTS \"IndexData\"'"

run() {  # name, prepare, command: hyperfine, median of RUNS runs after one warm-up
  hyperfine -S bash --warmup 1 --runs "$RUNS" --style none ${2:+--prepare "$2"} \
    --export-json "$OUT/$1.json" -n "$1" "$3" >/dev/null 2>"$OUT/$1.err" ||
    { cat "$OUT/$1.err"; exit 1; }
}

# Four processes, each with a share of the ten top folders (3, 3, 2, 2).
mapfile -t TOPS < <(find "$TREE" -mindepth 1 -maxdepth 1 -type d | sort)
share() { printf " '%s'" "${TOPS[@]:$1:$2}"; }

run pg_new "$DROP" "$TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
run pg_refresh "" "$TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
ROWS=$("${PSQL[@]}" -c 'SELECT count(*) FROM "IndexData"')
FOUR_CMD=""
for s in "0 3" "3 3" "6 2" "8 2"; do
  set -- $s
  FOUR_CMD+="$TRAVANEL /SQLiteTarget '$URI'$(share "$1" "$2") > /dev/null & "
done
run pg_four "$DROP" "${FOUR_CMD}wait"
FOUR_ROWS=$("${PSQL[@]}" -c 'SELECT count(*) FROM "IndexData"')

DB=$OUT/list.db
if [ ! -f "$OUT/sqlite_new.json" ] || [ ! -f "$OUT/sqlite_refresh.json" ]; then
  run sqlite_new "rm -f '$DB' '$DB-journal'" "$TRAVANEL /SQLiteTarget '$DB' '$TREE' > /dev/null"
  run sqlite_refresh "" "$TRAVANEL /SQLiteTarget '$DB' '$TREE' > /dev/null"
fi

python3 - "$OUT" "$ROWS" "$FOUR_ROWS" <<'EOF'
import json, sys
out, rows, four_rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def median(name):
    r = json.load(open(f"{out}/{name}.json"))["results"][0]
    return r["median"], r["user"] + r["system"]
print(f"\nPostgreSQL target ({rows:,} rows of the tree; rows per second of the wall median;"
      " target: at least the SQLite target's rate)")
sqlite = {}
for name, label, sqlite_name, n in (
        ("pg_new", "new table", "sqlite_new", rows),
        ("pg_refresh", "refresh", "sqlite_refresh", rows),
        ("pg_four", "4 processes", "sqlite_new", four_rows)):
    (w, c), (sw, _) = median(name), median(sqlite_name)
    rate, srate = n / w, rows / sw
    print(f"  {label:<12} {rate:10,.0f} rows/s  ({w:.3f} s wall, {c:.3f} s cpu)   SQLite "
          f"{sqlite_name.split('_')[1]:<8} {srate:10,.0f} rows/s  {'met' if rate >= srate else 'NOT met'}")
EOF
