#!/bin/sh
# Rows per second of the database target: lists a generated tree into a new database file,
# then lists it again into the same file (every row updated). The walk is timed alone first
# (standard output to /dev/null) so that the database's share can be told apart.
#   bench/sqlite_bench.sh [travanel executable] [rows]
set -eu
exe=${1:-build/src/travanel}
rows=${2:-300000}
work=$(mktemp -d "${TMPDIR:-/tmp}/travanel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/tree" "$rows" <<'PY'
import os, sys
root, rows = sys.argv[1], int(sys.argv[2])
per_folder = 1000
for i in range(rows):
    folder = os.path.join(root, "d%04d" % (i // per_folder))
    if i % per_folder == 0:
        os.makedirs(folder)
    open(os.path.join(folder, "file %06d.txt" % i), "w").close()
PY

now() { date +%s.%N; }
rate() { python3 -c "import sys; print('%8.0f rows/s  (%.2f s)' % ($rows / ($2 - $1), $2 - $1))" "$1" "$2"; }

export TZ=UTC LC_ALL=C
t0=$(now); "$exe" /NOHEADER "$work/tree" >/dev/null; t1=$(now)
echo "walk only:        $(rate "$t0" "$t1")"
t0=$(now); "$exe" /SQLiteTarget "$work/list.db" "$work/tree" >/dev/null; t1=$(now)
echo "new database:     $(rate "$t0" "$t1")"
t0=$(now); "$exe" /SQLiteTarget "$work/list.db" "$work/tree" >/dev/null; t1=$(now)
echo "refresh:          $(rate "$t0" "$t1")"
echo "rows stored:      $(sqlite3 "$work/list.db" 'SELECT count(*) FROM IndexData')"
