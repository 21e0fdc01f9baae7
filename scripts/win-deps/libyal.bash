# Shared by the recipes of the libyal libraries (libbfio, libvhdi, libfsntfs, libolecf).
#
# Each of them carries its own copy of the same helper libraries (libcerror, libcdata,
# libcthreads, libuna, libfdata, ...), at the version of its own release: linked statically
# side by side, the first copy the linker meets would serve all of them, whatever version the
# others were written against. So each archive is merged into one object whose only global
# symbols are the library's own (libNAME_*): its copies stay private to it. libbfio, whose
# handles the program passes in, is built once and used by the others (--with-libbfio).

# libyal_build SRC NAME [configure arguments]: configures SRC for the cross compiler (static,
# no Python, no FUSE, no NLS), builds only the library (no tools, tests or manuals), installs
# its headers and archive into $out and localizes the archive's bundled copies.
libyal_build() {
  local src_dir=$1 name=$2
  shift 2
  # The caller's `||` turns errexit off, even in a subshell: each step checks itself.
  (
    cd "$src_dir" || exit 1
    # Windows headers named in mixed case (Synchapi.h): mingw-w64's are lower case.
    grep -rlE '#include <(Synchapi|Processthreadsapi|Threadpoolapiset)\.h>' --include='*.[ch]' . |
      xargs -r sed -i -E 's/#include <(Synchapi|Processthreadsapi|Threadpoolapiset)\.h>/#include <\L\1.h>/'
    # A Debian patch of configure.ac (pkg-config for cross builds, which --with-libbfio=DIR
    # does not use) would make make regenerate the build files with automake: the shipped
    # ones are taken as they are.
    touch aclocal.m4 && touch configure common/config.h.in &&
      find . -name Makefile.in -exec touch {} + || exit 1
    ./configure --host="$triplet" --prefix="$out" --enable-static --disable-shared \
      --enable-winapi=yes --disable-nls --disable-python --without-libfuse \
      --without-libiconv-prefix --without-libintl-prefix \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@" >/dev/null || exit 1
    # The folders the top Makefile builds before the library's own: its bundled copies.
    local dir
    for dir in $(sed -n '/^SUBDIRS/,/^$/p' Makefile.am | tr -d '\\' | tr -s ' \t' '\n' |
                   sed -n "/^include\$/,/^$name\$/p"); do
      make -C "$dir" -j "$jobs" >/dev/null || exit 1
    done
    make -C include install >/dev/null && make -C "$name" install-libLTLIBRARIES >/dev/null
  ) || return 1
  libyal_localize "$name"
}

# libyal_localize NAME: $out/lib/NAME.a becomes one object in which only NAME_* stays global.
# GCC reaches the address of an outside symbol through a ".refptr.SYMBOL" cell, emitted as a
# COMDAT section that the final link keeps once for all objects: with several libraries'
# copies of the same helper, one library would call through another's cell, into the other
# copy (or crash). Each library's cells are renamed after it so that they stay its own.
libyal_localize() {
  local name=$1 archive=$out/lib/$1.a
  "$triplet-ld" -r --whole-archive "$archive" -o "$name-merged.o" || return 1
  local -a renames=()
  local cell
  for cell in $("$triplet-nm" "$name-merged.o" | awk '$3 ~ /^\.refptr\./ {print substr($3, 9)}' |
                  sort -u); do
    renames+=(--redefine-sym ".refptr.$cell=.refptr.$name.$cell"
              --redefine-sym ".rdata\$.refptr.$cell=.rdata\$.refptr.$name.$cell"
              --rename-section ".rdata\$.refptr.$cell=.rdata\$.refptr.$name.$cell")
  done
  "$triplet-objcopy" "${renames[@]}" --wildcard --keep-global-symbol="${name}_*" \
    "$name-merged.o" &&
    rm -f "$archive" "$out/lib/$name.la" &&
    "$AR" rcs "$archive" "$name-merged.o"
}
