#!/usr/bin/env bash
# Stands in for the travanel executable in the golden tests: runs the Windows build
# ($TRAVANEL_WINDOWS_EXE) under Wine. Absolute Linux paths among the arguments become
# Wine's Z: drive paths (/tmp/x -> Z:\tmp\x), and Z: paths in the output turn back into
# Linux paths, so the tests compare the same texts as with the Linux build. Switches ("/?",
# "/USECOLUMNS") are told apart from paths by their first part not existing as a file.
set -uo pipefail
to_windows() {
  local a=$1 first=${1#/}
  first=/${first%%/*}
  if [[ $a == /* && $first != / && -e $first ]]; then
    a=${a//\//\\}
    printf 'Z:%s' "$a"
  elif [[ $a == /*=/* ]]; then
    # A switch with a path value: "/LOGFILE=/tmp/x.log".
    printf '%s=%s' "${a%%=*}" "$(to_windows "${a#*=}")"
  else
    printf '%s' "$a"
  fi
}
args=()
for a in "$@"; do args+=("$(to_windows "$a")"); done
back='s{Z:\\\\((?:[^\\\\",;\r\n]+\\\\?)*)}{my $p = $1; $p =~ tr/\\\\/\//; "/$p"}ge'
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$TRAVANEL_WINDOWS_EXE" "${args[@]}" >"$out" 2>"$err"
rc=$?
perl -pe "$back" "$out"
perl -pe "$back" "$err" >&2
exit $rc
