#!/usr/bin/env bash
# The Windows stage: builds travanel.exe (scripts/build-windows.sh) and checks it under Wine
# against the Linux build in build/ (or $LINUX_BUILD_DIR): the help text byte for byte, a
# listing with sizes, dates and MD5, a ZIP root and the SQLite target, then the golden CLI
# suite (tests_cli) with the wrapper tests/windows/travanel-wine.sh as its executable, less
# the cases tests/windows/wine-skips.txt lists with their reasons.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
linux_build=$(realpath -m "${LINUX_BUILD_DIR:-$root/build}")
win_build=$(realpath -m "${BUILD_DIR:-$root/build-win}")
start=$(date +%s)
BUILD_DIR="$win_build" "$here/build-windows.sh"
built=$(date +%s)
exe="$win_build/travanel.exe"
linux_exe="$linux_build/src/travanel"

work=$(mktemp -d)
# Wine keeps its server running for a while after the last program: stopped with the prefix.
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
# The prefix links the user's folders (desktop, documents) to the home folder: one of the
# throwaway's own, so the default debug log lands there.
export HOME="$work/home"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
# Wine reports Windows 7 by default; the executable needs Windows 10 (build 17763) or later.
wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
# The regional settings of a user with ISO dates, as the Linux build shows them in the C locale.
for setting in "sShortDate yyyy-MM-dd" "sLongDate yyyy-MM-dd" "sTimeFormat HH:mm:ss" \
               "sShortTime HH:mm" "sList ," "sDecimal ." "s1159 AM" "s2359 PM"; do
  wine reg add 'HKCU\Control Panel\International' /v "${setting%% *}" /d "${setting#* }" /f \
    >/dev/null 2>&1
done
wineserver -p 60 >/dev/null 2>&1 || true
export TRAVANEL_WINDOWS_EXE="$exe"
wrapper="$root/tests/windows/travanel-wine.sh"
failures=0
check() {  # name, expected file, actual file
  if cmp -s "$2" "$3"; then
    echo "windows: $1: ok"
  else
    echo "windows: $1: FAILED" >&2
    diff <(od -c "$2" | head -40) <(od -c "$3" | head -40) >&2 || true
    failures=$((failures + 1))
  fi
}

# It must start on a stock Windows: every DLL its import table names ships with the system, and
# so does every DLL the property modules beside it (travanel_*.dll, built into the same folder)
# name. (Wine's own DLL folder holds more, zlib1.dll among them, which would hide a missing one.)
system_dlls=" advapi32 bcrypt crypt32 gdi32 kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 \
  psapi secur32 shell32 shlwapi user32 userenv version winmm ws2_32 "
for binary in "$exe" "$win_build"/travanel_*.dll; do
  [ -f "$binary" ] || continue
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ {print tolower($3)}')
  foreign=""
  for dll in $imports; do
    name=${dll%.dll}
    [[ $system_dlls == *" $name "* || $name == api-ms-win-* ]] || foreign="$foreign $dll"
  done
  if [ -z "$foreign" ]; then
    echo "windows: $(basename "$binary") imports only system DLLs: ok"
  else
    echo "windows: $(basename "$binary") imports DLLs Windows does not ship:$foreign: FAILED" >&2
    failures=$((failures + 1))
  fi
done

# Wine reads arguments and file names in the Unix side's character set: UTF-8, as the tests
# write them. The program's own formats come from the prefix's regional settings above.
# The help text, redirected: the same bytes.
(cd "$work" && "$linux_exe" '/?' >help-linux.txt && wine "$exe" '/?' >help-windows.txt)
check "help bytes" "$work/help-linux.txt" "$work/help-windows.txt"

# A tree with fixed contents and times: sizes, dates and MD5 as the Linux build lists them.
tree="$work/tree"
mkdir -p "$tree/sub/deeper"
printf 'hello\n' >"$tree/a.txt"
head -c 300000 /dev/zero | tr '\0' 'x' >"$tree/sub/big.bin"
printf '' >"$tree/sub/deeper/empty"
printf 'caf\xc3\xa9' >"$tree/sub/"$'caf\xc3\xa9.txt'  # a UTF-8 name
find "$tree" -exec touch -d '2021-03-04 05:06:07 UTC' {} +
columns=Name,Size,LastChange,Md5,Sha256
(cd "$tree" && TZ=UTC LC_ALL=C "$linux_exe" /NOTITLE /USECOLUMNS "$columns" . | sort >"$work/list-linux.csv")
(cd "$tree" && TZ=UTC LC_ALL=C.UTF-8 wine "$exe" /NOTITLE /USECOLUMNS "$columns" . | sort >"$work/list-windows.csv")
check "listing (sizes, dates, MD5, SHA256)" "$work/list-linux.csv" "$work/list-windows.csv"

# A ZIP root.
(cd "$tree" && zip -qr -X "$work/tree.zip" .)
touch -d '2021-03-04 05:06:07 UTC' "$work/tree.zip"
(cd "$work" && TZ=UTC LC_ALL=C "$linux_exe" /NOTITLE /USECOLUMNS Name,Size,Md5 tree.zip | sort >zip-linux.csv)
(cd "$work" && TZ=UTC LC_ALL=C.UTF-8 wine "$exe" /NOTITLE /USECOLUMNS Name,Size,Md5 tree.zip | sort >zip-windows.csv)
check "ZIP root" "$work/zip-linux.csv" "$work/zip-windows.csv"

# The SQLite target: the same rows in the table.
(cd "$tree" && TZ=UTC LC_ALL=C "$linux_exe" /USECOLUMNS Name,Size,Md5 /SQLiteTarget "$work/linux.db" . >/dev/null)
(cd "$tree" && TZ=UTC LC_ALL=C.UTF-8 wine "$exe" /USECOLUMNS Name,Size,Md5 /SQLiteTarget 'Z:'"${work//\//\\}"'\windows.db' . >/dev/null)
# The rows without their ID and full path (the Windows one is a Z: path).
dump() { sqlite3 "$1" 'select * from IndexData' | cut -d'|' -f3- | sort; }
dump "$work/linux.db" >"$work/db-linux.txt"
dump "$work/windows.db" >"$work/db-windows.txt"
check "SQLite target" "$work/db-linux.txt" "$work/db-windows.txt"
checked=$(date +%s)

# The golden suite through the wrapper, less the cases Wine cannot do.
skips=$(grep -v '^\s*#' "$root/tests/windows/wine-skips.txt" | awk 'NF {print $1}' | paste -sd: -)
if [ -x "$linux_build/tests/tests_cli" ]; then
  if ! TRAVANEL_EXE="$wrapper" TRAVANEL_UNDER_WINE=1 TZ=UTC LC_ALL=C \
       "$linux_build/tests/tests_cli" --gtest_filter="-${skips}" --gtest_brief=1; then
    failures=$((failures + 1))
  fi
else
  echo "windows: $linux_build/tests/tests_cli not built: golden suite not run" >&2
  failures=$((failures + 1))
fi
end=$(date +%s)
echo "windows: build $((built - start)) s, checks $((checked - built)) s, golden suite $((end - checked)) s"
[ "$failures" = 0 ]
