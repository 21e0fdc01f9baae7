#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/), installs it with dpkg -i
# (an earlier travanel package is replaced, so reruns do the same) and checks that the
# installed program answers and finds its run-time libraries.
#   scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

rm -f "$build"/travanel_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || (cd "$build" && cpack -G DEB)
deb=$(echo "$build"/travanel_*.deb)
[ -f "$deb" ] || { echo "no package built in $build" >&2; exit 1; }
"${sudo_cmd[@]}" dpkg -i "$deb" >/dev/null

fail() { echo "package check: $*" >&2; exit 1; }
# (Output taken whole: grep -q would close the pipe early.)
help=$(/usr/bin/travanel '/?' | tr -d '\r')
grep -q '^TRAVANEL \[/OPTION\] Path(s)' <<<"$help" || fail "the installed travanel /? printed no help"
# Digests and the database load libcrypto and SQLite: the package's dependencies must bring
# them.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'abc' >"$tmp/a.txt"
rows=$(/usr/bin/travanel /NOTITLE /NOHEADER /USECOLUMNS Name,MD5 "$tmp" | tr -d '\r')
grep -q '"a.txt","900150983cd24fb0d6963f7d28e17f72"' <<<"$rows" ||
  fail "no MD5 from the installed travanel"
/usr/bin/travanel /SQLITETARGET "$tmp/list.db" "$tmp" >/dev/null || fail "no database written"
man -w travanel >/dev/null || fail "man does not find travanel(1)"
echo "Debian package $(basename "$deb"): installed, travanel /? answers"
