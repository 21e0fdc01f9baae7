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
# Z:\tmp\x\ -> /tmp/x/, up to the end of the path: a quote, a separator, the line end or the
# " at path " of a message.
back='s{Z:\\((?:(?:(?! at path )[^\\",;\r\n])+\\?)*)}{my $p = $1; $p =~ tr|\\|/|; "/$p"}ge'
# In /tmp whatever TMPDIR the case gives the program (one names a folder that does not exist).
out=$(mktemp -p /tmp) err=$(mktemp -p /tmp)
trap 'rm -f "$out" "$err"' EXIT
# Wine converts arguments and file names with the Unix side's character set: UTF-8, as the
# tests write them (the regional settings of the prefix decide the program's formats).
if [ "${1-}" = --batch ]; then
  # "--batch FILE": a batch file of the test's, run by cmd as a user runs one; it calls the
  # program as "%TRAVANEL%", which then gets its command line exactly as the file writes it.
  TRAVANEL=$(to_windows "$TRAVANEL_WINDOWS_EXE") LC_ALL=C.UTF-8 wine cmd /c "${args[1]}" \
    >"$out" 2>"$err"
else
  LC_ALL=C.UTF-8 wine "$TRAVANEL_WINDOWS_EXE" "${args[@]}" >"$out" 2>"$err"
fi
rc=$?
perl -pe "$back" "$out"
# Wine's own notes ("wine: Read access denied for device ...") are no output of the program;
# its report of a crash ("wine: Unhandled page fault ...") stays, or a crash would show only as
# an exit code.
perl -ne 'print unless /^wine: / && !/^wine: Unhandled/' "$err" | perl -pe "$back" >&2
exit $rc
