#!/usr/bin/env bash
# The PostgreSQL database target beside the SQLite one, on the same tree: rows per second into
# a new table, refreshing the same rows, refreshing them when every row changed (the dates
# shifted by another time zone, each run in turn), and four processes writing one new table at
# once (each a share of the tree's top folders). Then many roots against one: 30,000 files as
# one root and as 3,000 roots of ten, into each target (target: within 1.5 times). Starts a throwaway server (as the postgres user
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

# Each run of the changed refresh lists the tree in the other time zone: every date changes.
FLIP=$OUT/flip
CHANGED='if [ -e "'$FLIP'" ]; then rm "'$FLIP'"; z=UTC; else touch "'$FLIP'"; z=Asia/Tokyo; fi; TZ=$z '
run pg_new "$DROP" "$TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
run pg_refresh "" "$TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
run pg_changed "" "$CHANGED $TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
# The server's share of a changed refresh: its statement times of one more run.
"${PSQL[@]}" -c "ALTER SYSTEM SET log_min_duration_statement = 0" -c "SELECT pg_reload_conf()" >/dev/null
LOG_AT=$(stat -c %s "$PG/log")
bash -c "$CHANGED $TRAVANEL /SQLiteTarget '$URI' '$TREE' > /dev/null"
SERVER_MS=$(tail -c +"$((LOG_AT + 1))" "$PG/log" | grep -o 'duration: [0-9.]* ms  statement: COPY' |
  awk '{ s += $2 } END { printf "%.0f", s }')
"${PSQL[@]}" -c "ALTER SYSTEM RESET log_min_duration_statement" -c "SELECT pg_reload_conf()" >/dev/null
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
[ -f "$DB" ] || $TRAVANEL /SQLiteTarget "$DB" "$TREE" >/dev/null
run sqlite_changed "" "$CHANGED $TRAVANEL /SQLiteTarget '$DB' '$TREE' > /dev/null"

# Many roots: 3,000 folders of ten files, as one root and as 3,000 roots (one run each).
ROOTS=$BENCH_DIR/roots
[ -d "$ROOTS" ] || python3 -c "
import os, sys
for d in range(3000):
    os.makedirs(f'{sys.argv[1]}/d{d:04d}')
    for f in range(10):
        open(f'{sys.argv[1]}/d{d:04d}/f{f}.txt', 'w').write('x' * f)" "$ROOTS"
find "$ROOTS" -mindepth 1 -maxdepth 1 -type d | sort >"$OUT/roots.txt"
MDB=$OUT/many.db
run pg_one_root "$DROP" "$TRAVANEL /SQLiteTarget '$URI' '$ROOTS' > /dev/null"
run pg_many_roots "$DROP" "$TRAVANEL /SQLiteTarget '$URI' \$(cat '$OUT/roots.txt') > /dev/null"
run sqlite_one_root "rm -f '$MDB'" "$TRAVANEL /SQLiteTarget '$MDB' '$ROOTS' > /dev/null"
run sqlite_many_roots "rm -f '$MDB'" "$TRAVANEL /SQLiteTarget '$MDB' \$(cat '$OUT/roots.txt') > /dev/null"
# The listing's own cost of a root, without a database: what no target can save.
run csv_one_root "" "$TRAVANEL '$ROOTS' > /dev/null"
run csv_many_roots "" "$TRAVANEL \$(cat '$OUT/roots.txt') > /dev/null"

python3 - "$OUT" "$ROWS" "$FOUR_ROWS" "$SERVER_MS" <<'EOF'
import json, sys
out, rows, four_rows, server_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def median(name):
    r = json.load(open(f"{out}/{name}.json"))["results"][0]
    return r["median"], r["user"] + r["system"]
print(f"\nPostgreSQL target ({rows:,} rows of the tree; rows per second of the wall median;"
      " target: at least the SQLite target's rate)")
sqlite = {}
for name, label, sqlite_name, n in (
        ("pg_new", "new table", "sqlite_new", rows),
        ("pg_refresh", "refresh", "sqlite_refresh", rows),
        ("pg_changed", "all changed", "sqlite_changed", rows),
        ("pg_four", "4 processes", "sqlite_new", four_rows)):
    (w, c), (sw, _) = median(name), median(sqlite_name)
    rate, srate = n / w, rows / sw
    print(f"  {label:<12} {rate:10,.0f} rows/s  ({w:.3f} s wall, {c:.3f} s cpu)   SQLite "
          f"{sqlite_name.split('_', 1)[1]:<8} {srate:10,.0f} rows/s  {'met' if rate >= srate else 'NOT met'}")
w, _ = median("pg_changed")
print(f"  all changed: the server's statements took {server_ms / 1000:.3f} s of a run"
      f" ({w:.3f} s wall median): its share is what the client cannot shorten")
print("\nMany roots (30,000 files: one root, and 3,000 roots of ten; target: within 1.5 times)")
for target in ("pg", "sqlite", "csv"):
    (one, _), (many, _) = median(f"{target}_one_root"), median(f"{target}_many_roots")
    name = {"pg": "PostgreSQL", "sqlite": "SQLite", "csv": "CSV (no db)"}[target]
    verdict = "the listing's own" if target == "csv" else "met" if many <= 1.5 * one else "NOT met"
    print(f"  {name:<12} {one:8.3f} s one root  {many:8.3f} s 3,000 roots  {many / one:5.2f}x  {verdict}")
EOF
