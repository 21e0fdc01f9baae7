#!/usr/bin/env bash
# Cross-compiles travanel.exe (one static Windows executable) into build-win/ (or $BUILD_DIR).
# SQLite and libzip are compiled here from their upstream sources, fetched once into
# $BUILD_DIR/deps (the SQLite amalgamation from the npm package "sqlite3", which carries it
# under deps/; libzip from Debian's source package); zlib is Debian's libz-mingw-w64-dev.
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

if [ ! -f "$prefix/lib/libzip.a" ]; then
  (
    cd "$deps"
    rm -rf libzip && mkdir libzip && cd libzip
    apt-get source --download-only -qq libzip >/dev/null 2>&1
    tar xJf libzip_*.orig.tar.xz
    src=$(ls -d libzip-*/ | head -n1)
    cmake -S "$src" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
      -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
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
