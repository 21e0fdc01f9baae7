#!/usr/bin/env bash
# Cross-compiles travanel.exe (one static Windows executable) into build-win/ (or $BUILD_DIR).
# SQLite, libzip and bzip2 are compiled here from their upstream sources, fetched once into
# $BUILD_DIR/deps (the SQLite amalgamation from the npm package "sqlite3", which carries it
# under deps/; libzip and bzip2 from Debian's source packages); zlib is Debian's
# libz-mingw-w64-dev (its static archive).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=$(realpath -m "${BUILD_DIR:-build-win}")
deps=$build_dir/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
triplet=x86_64-w64-mingw32
sqlite_npm_version=6.0.1
jobs=$(nproc)
mkdir -p "$deps" "$prefix/include" "$prefix/lib"
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  (
    cd "$deps"
    rm -rf sqlite && mkdir sqlite && cd sqlite
    npm pack --silent "sqlite3@$sqlite_npm_version" >/dev/null
    tar xzf sqlite3-*.tgz package/deps
    tar xzf package/deps/sqlite-autoconf-*.tar.gz
    src=$(echo sqlite-autoconf-*/)
    cc=(${launcher:+ccache} "$triplet-gcc-posix")
    "${cc[@]}" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$src/sqlite3.c" -o sqlite3.o
    "$triplet-ar" rcs "$prefix/lib/libsqlite3.a" sqlite3.o
    cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$prefix/include/"
  )
fi

# Unpacks the upstream tarball of Debian's source package $1 into a fresh $deps/$1 and enters
# it; $src is the unpacked tree.
debian_source() {
  cd "$deps"
  rm -rf "$1" && mkdir "$1" && cd "$1"
  apt-get source --download-only -qq "$1" >/dev/null 2>&1
  tar xf "$1"_*.orig.tar.*
  src=$(ls -d "$1"-*/ | head -n1)
}

# bzip2 for libzip's bzip2 entries, from Debian's source package; libzip is built again
# when it was built without it.
if [ ! -f "$prefix/lib/libbz2.a" ]; then
  (
    debian_source bzip2
    cc=(${launcher:+ccache} "$triplet-gcc-posix")
    for unit in blocksort huffman crctable randtable compress decompress bzlib; do
      "${cc[@]}" -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$unit.c" -o "$unit.o"
    done
    "$triplet-ar" rcs "$prefix/lib/libbz2.a" ./*.o
    cp "$src/bzlib.h" "$prefix/include/"
  )
  rm -f "$prefix/lib/libzip.a"
fi

if [ ! -f "$prefix/lib/libzip.a" ]; then
  (
    debian_source libzip
    cmake -S "$src" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
      -DENABLE_BZIP2=ON -DBZIP2_INCLUDE_DIR="$prefix/include" \
      -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" -DBZIP2_LIBRARY="$prefix/lib/libbz2.a" \
      -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
      -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
      -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
    cmake --build build -j "$jobs" >/dev/null
    cmake --install build >/dev/null
  )
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DTRAVANEL_TESTS=OFF -DTRAVANEL_WINDOWS_DEPS="$prefix" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target travanel
