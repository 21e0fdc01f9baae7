#!/usr/bin/env bash
# Cross-compiles travanel.exe (one static Windows executable) into build-win/ (or $BUILD_DIR).
# Its libraries are built first from their sources by the recipes of scripts/win-deps/ (in the
# order of their file names): Debian's source packages at pinned versions (apt-get source,
# Debian's patches applied), or an npm package where Debian has none. Each is built once into a
# cache outside the work tree, keyed by the recipe, its source version and the toolchain
# (${XDG_CACHE_HOME:-~/.cache}/travanel/win-deps, or $TRAVANEL_WIN_DEPS_CACHE), so another
# checkout on the same machine builds none of them again; the prefix of this build
# ($BUILD_DIR/deps/prefix) is assembled from the cached ones. zlib is Debian's
# libz-mingw-w64-dev (its static archive). Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=$(realpath -m "${BUILD_DIR:-build-win}")
prefix=$build_dir/deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
triplet=x86_64-w64-mingw32
jobs=$(nproc)
cache=${TRAVANEL_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/travanel/win-deps}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib
export STRIP=$triplet-strip RC=$triplet-windres WINDRES=$triplet-windres
# A built library depends on the compiler and the mingw-w64 run time it was built with.
toolchain_id=gcc$("$CC" -dumpfullversion)-mingw$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
toolchain_id=${toolchain_id//[^A-Za-z0-9.+-]/_}

# For the recipes: a CMake project in $1 built and installed into $out.
cmake_build() {
  local src_dir=$1
  shift
  cmake -S "$src_dir" -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triplet" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build _build -j "$jobs" >/dev/null
  cmake --install _build >/dev/null
}
# For the recipes: an autotools project in $1 configured for the cross compiler (static only),
# built and installed into $out.
autotools_build() {
  local src_dir=$1
  shift
  (
    cd "$src_dir"
    ./configure --host=$triplet --prefix="$out" --enable-static --disable-shared \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@" >/dev/null
    make -j "$jobs" >/dev/null
    make install >/dev/null
  )
}

# Builds the library of recipe $1 into the cache unless it is there, then links it into $prefix.
build_dep() {
  local recipe=$1 dep_name dep_source
  unset -f dep_build
  # shellcheck source=/dev/null
  source "$recipe"
  local version=${dep_source#*[=@]}
  local key
  key="$dep_name-${version//[^A-Za-z0-9.+-]/_}-$toolchain_id-$(sha256sum "$recipe" | cut -c1-12)"
  local built=$cache/$key
  if [ ! -f "$built/.built" ]; then
    local started work
    started=$(date +%s)
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/.work-$dep_name-XXXXXX")
    # Run apart and waited for: a subshell on the left of || would run with errexit ignored,
    # and a failed step would be cached as built.
    (
      cd "$work"
      case $dep_source in
        debian:*)
          # Unpacked with Debian's patches (security fixes among them) into $src.
          apt-get source -qq "${dep_source#debian:}" >/dev/null 2>&1 ||
            { echo "win-deps: apt-get source ${dep_source#debian:} failed (deb-src missing, or the pinned version left the archive: update $recipe)" >&2; exit 1; }
          src=$work/$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | head -n1)
          ;;
        npm:*)
          npm pack --silent "${dep_source#npm:}" >/dev/null
          tar xzf ./*.tgz
          src=$work/package
          ;;
      esac
      out=$work/out
      mkdir -p "$out"
      cd "$work"
      dep_build
      touch "$out/.built"
    ) &
    wait $! || { rm -rf "$work"; echo "win-deps: building $dep_name failed" >&2; exit 1; }
    # Another checkout may have built it meanwhile: the first one stays.
    mv -T "$work/out" "$built" 2>/dev/null || true
    rm -rf "$work"
    echo "win-deps: built $dep_name ${version} in $(($(date +%s) - started)) s" >&2
  fi
  cp -alf "$built/." "$prefix/" 2>/dev/null || cp -af "$built/." "$prefix/"
  rm -f "$prefix/.built"
}

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
for recipe in "$root"/scripts/win-deps/*.sh; do
  build_dep "$recipe"
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DTRAVANEL_TESTS=OFF -DTRAVANEL_WINDOWS_DEPS="$prefix" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target travanel
