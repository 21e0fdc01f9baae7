#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only the missing ones).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev
  libsqlite3-dev libpq-dev libzip-dev zlib1g-dev libssl-dev libacl1-dev libcap-dev
  libglib2.0-dev shared-mime-info libmtp-dev
  libudf-dev libvhdi-dev libfsext-dev libbfio-dev
  libcurl4-openssl-dev libexpat1-dev rclone openssl lighttpd lighttpd-mod-webdav
  libolecf-dev
  libpoppler-cpp-dev libexiv2-dev libtag1-dev libavformat-dev mingw-w64-common binutils-mingw-w64-x86-64
  python3 sqlite3 zip unzip acl attr postgresql exiv2 flac lame
  groff-base man-db dpkg-dev file
  xorriso genisoimage fdisk dosfstools mtools qemu-utils e2fsprogs
  libfsntfs-dev ntfs-3g ntfs-3g-dev faketime
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine64
  libutfcpp-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
# The Windows build compiles libzip from Debian's source package (apt-get source): the source
# index of the archive the binaries come from is added once.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  src_list=$(grep -ls '^Types: *deb$' /etc/apt/sources.list.d/*.sources | head -n1 || true)
  if [ -n "$src_list" ]; then
    sed 's/^Types: *deb$/Types: deb-src/' "$src_list" |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/travanel-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/travanel-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi
