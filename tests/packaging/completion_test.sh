#!/usr/bin/env bash
# The bash completion: switches after either indicator, fixed values, paths.
#   completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/sub" && touch "$tmp/sub/list.db" "$tmp/sum.txt"

# The completions of the last word of a command line, sorted, one per line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _travanel travanel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {  # expect "EXPECTED LINES" WORD...
  local expected=$1 actual
  shift
  actual=$(complete_line "$@")
  if [[ $actual != "$expected" ]]; then
    echo "FAILED: travanel ${*:2} -> expected [$expected], got [$actual]"
    failures=$((failures + 1))
    return 1
  fi
}
nl=$'\n'

expect "/MAXDATE${nl}/MAXLEVEL" travanel /MAX
expect "/maxdate${nl}/maxlevel" travanel /max
expect "-NOHEADER${nl}-NOTITLE${nl}-NOUTF8BOM" travanel -NO
expect "/SQLITETARGET" travanel /NOTITLE /sQ
expect "--help${nl}--version" travanel --
expect "--version" travanel --v
expect "" travanel /NOTITLE --v
expect "Date${nl}DateISO${nl}DateTimeISO${nl}DateTimeISOTZD${nl}DateTimeLong${nl}DateTimeShort" \
  travanel /DATEFORMAT da
expect "TimeLong${nl}TimeShort" travanel -dateformat Time
expect "False${nl}True" travanel /UseLegacyEnumerator ""
expect "TAB" travanel /LS ""
expect "TAB" travanel -LISTSEPARATOR t
expect "" travanel /MINSIZE ""
expect "" travanel /EXCLUDE "$tmp/s"
# Paths: after the database switch, as roots, and beside the switches that "/" also starts.
expect "$tmp/sub/list.db" travanel /SQLiteTarget "$tmp/sub/l"
expect "$tmp/sub${nl}$tmp/sum.txt" travanel "$tmp/su"
expect "$tmp/sub" travanel /NOTITLE "$tmp/sub"
# Relative to the current folder (in a subshell: its failure count is lost, its status not).
(cd "$tmp" && expect "sub${nl}sum.txt" travanel /ISO s) || failures=$((failures + 1))
all=$(complete_line travanel /)
for word in /ADDITIONALCOLUMNS /USECOLUMNS /NOUTF8BOM /DEBUGLOG; do
  grep -qx -- "$word" <<<"$all" || { echo "FAILED: / does not offer $word"; failures=$((failures + 1)); }
done

exit $((failures > 0))
