#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed executable.
#   install_test.sh CMAKE_COMMAND BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

exe=$prefix/bin/travanel
for file in "$exe" "$prefix/share/man/man1/travanel.1" \
  "$prefix/share/bash-completion/completions/travanel"; do
  [[ -f $file ]] || { echo "not installed: $file"; exit 1; }
done
[[ -x $exe ]] || { echo "not executable: $exe"; exit 1; }

# What a program prints redirected: a byte-order mark and CR LF line ends.
plain() { sed $'1s/^\xEF\xBB\xBF//' | tr -d '\r'; }

version=$("$exe" --version | plain)
[[ $version == "Travanel 5.0" ]] || { echo "--version printed [$version]"; exit 1; }
help=$("$exe" '/?' | plain)  # whole: grep -q would close the pipe early
grep -q '^TRAVANEL \[/OPTION\] Path(s)' <<<"$help" || { echo "no help text"; exit 1; }
mkdir "$prefix/tree"
touch "$prefix/tree/a.txt"
rows=$(cd "$prefix" && "$exe" /NOTITLE /NOHEADER /USECOLUMNS Name tree | plain)
[[ $rows == '"a.txt"' ]] || { echo "listing printed [$rows]"; exit 1; }
if command -v man >/dev/null; then
  found=$(MANPATH="$prefix/share/man" man -w travanel)
  [[ $found == "$prefix/share/man/man1/travanel.1" ]] || { echo "man found [$found]"; exit 1; }
fi
