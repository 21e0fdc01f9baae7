# OpenSSL for libpq's TLS (the PostgreSQL target's sslmode=require and verify-full) and the
# program's MD5 and SHA256. The upstream tarball of Debian's source package (the archive no
# longer serves its Debian part; 3.0.22 is the upstream release carrying its security fixes).
# Static libraries only; no engines, loadable modules, legacy provider or console UI.
# The folders compiled in (its configuration file, engines, modules) are ones only
# administrators may write: OpenSSL reads its configuration file at start, and one in a folder
# users may create (such as \usr\local\ssl on the current drive) would let them load code into
# the program. Configure takes no drive letter, so they are given to make.
dep_name=openssl
dep_source=debian-orig:openssl=3.0.22-1~deb12u2
dep_build() {
  local windows_dir="C:/Program Files/Common Files/SSL"
  (
    cd "$src"
    perl Configure mingw64 no-shared no-tests no-module no-legacy no-engine no-dso \
      no-ui-console --prefix="$out" --libdir=lib
    make -j "$jobs" build_libs "OPENSSLDIR=$windows_dir" "ENGINESDIR=$windows_dir/engines-3" \
      "MODULESDIR=$windows_dir/ossl-modules"
    make install_dev
  )
  rm -rf "$out/lib/pkgconfig" "$out/lib/cmake"
  # None of the build machine's folders may remain in the library.
  ! grep -q "$out" "$out/lib/libcrypto.a"
}
