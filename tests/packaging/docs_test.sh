#!/usr/bin/env bash
# The manual page lints clean and renders with man; it and the bash completion name every
# switch of the help text.
#   docs_test.sh TRAVANEL_EXE MAN_PAGE COMPLETION_SCRIPT
set -euo pipefail
exe=$1 page=$2 completion=$3
export LC_ALL=C
status=0

warnings=$(groff -t -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "groff warnings:"
  echo "$warnings"
  status=1
fi
if command -v man >/dev/null; then
  err=$(mktemp)
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$err")
  if [[ -s $err ]]; then
    echo "man warnings:"
    cat "$err"
    status=1
  fi
  rm -f "$err"
  for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$rendered" || { echo "rendered page lacks $section"; status=1; }
  done
fi

switches=$("$exe" '/?' /NOUTF8BOM | tr -d '\r' | grep -oE '^/[A-Z0-9]+' | sort -u)
[[ -n $switches ]] || { echo "no switches in the help text"; exit 1; }
for switch in $switches; do
  grep -qE "(^|[^A-Z])$switch([^A-Z0-9]|\$)" "$page" || { echo "man page lacks $switch"; status=1; }
  grep -qw "${switch#/}" "$completion" || { echo "completion lacks $switch"; status=1; }
done
exit $status
