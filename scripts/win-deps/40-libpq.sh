# libpq for the PostgreSQL target: the client library alone, from the server's source package
# (configured for mingw-w64; only src/port, src/common and src/interfaces/libpq are compiled).
# TLS through OpenSSL (35-openssl.sh); no GSSAPI, LDAP, zlib or ICU. On Windows the build's
# "libpq.a" is the DLL's import library: the objects are archived here instead (less the DLL's
# version resource).
dep_name=libpq
dep_source=debian:postgresql-15=15.18-0+deb12u1
dep_build() {
  cd "$src"
  ./configure --host="$triplet" --without-readline --without-zlib --without-icu \
    --with-ssl=openssl --without-ldap --without-gssapi --without-lz4 --without-zstd --disable-nls \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" LIBS="-lws2_32 -lgdi32 -lcrypt32"
  make -C src/backend generated-headers
  make -C src/port -j "$jobs" libpgport.a
  make -C src/common -j "$jobs" libpgcommon.a
  # libpq's object list, as its own Makefile computes it for this configuration.
  make -C src/interfaces/libpq -j "$jobs" -f Makefile \
    -f <(printf 'travanel-objs: $(filter-out $(WIN32RES),$(OBJS))\n\t@echo $^ >objs.txt\n') \
    travanel-objs
  mkdir -p "$out/lib" "$out/include"
  (cd src/interfaces/libpq && "$AR" rcs "$out/lib/libpq.a" $(cat objs.txt))
  # libpq's own few pthread functions for Windows (a critical section per mutex) would clash
  # with winpthreads, which the C++ run time links: renamed, libpq keeps its own.
  local sym map=()
  for sym in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init \
             pthread_mutex_lock pthread_mutex_unlock; do
    map+=(--redefine-sym "$sym=pq_$sym")
  done
  "$triplet-objcopy" "${map[@]}" "$out/lib/libpq.a"
  cp src/port/libpgport.a src/common/libpgcommon.a "$out/lib/"
  cp src/interfaces/libpq/libpq-fe.h src/interfaces/libpq/libpq-events.h \
    src/include/postgres_ext.h src/include/pg_config_ext.h "$out/include/"
}
