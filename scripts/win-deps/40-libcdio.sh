# libcdio's libudf (with the core libcdio it opens images through): the UDF file systems of
# disc images. Only the two libraries: no C++ bindings, programs, Joliet (iconv) or CDDB. The
# archive serves only the upstream tarball of this Debian version (its Debian part is gone).
dep_name=libcdio
dep_source=debian-orig:libcdio=2.1.0-4
dep_build() {
  # The caller's `||` turns errexit off, even in a subshell: each step checks itself.
  (
    cd "$src" &&
      ./configure --host="$triplet" --prefix="$out" --enable-static --disable-shared \
        --disable-cxx --disable-cpp-progs --disable-example-progs --disable-joliet \
        --disable-rock --disable-cddb --disable-vcd-info --without-cd-drive --without-cd-info \
        --without-cdda-player --without-cd-read --without-iso-info --without-iso-read \
        --without-libiconv-prefix >/dev/null &&
      make -C include >/dev/null &&
      make -C lib/driver -j "$jobs" >/dev/null &&
      make -C lib/udf -j "$jobs" >/dev/null &&
      make -C include install >/dev/null &&
      make -C lib/driver install-libLTLIBRARIES >/dev/null &&
      make -C lib/udf install-libLTLIBRARIES >/dev/null &&
      rm -f "$out"/lib/*.la
  )
}
