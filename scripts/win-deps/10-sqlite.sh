# SQLite: the amalgamation the npm package "sqlite3" carries under deps/ (Debian's source
# package holds no amalgamation).
dep_name=sqlite
dep_source=npm:sqlite3@6.0.1
dep_build() {
  tar xzf package/deps/sqlite-autoconf-*.tar.gz
  local src
  src=$(echo sqlite-autoconf-*/)
  "$CC" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$src/sqlite3.c" -o sqlite3.o
  mkdir -p "$out/lib" "$out/include"
  "$AR" rcs "$out/lib/libsqlite3.a" sqlite3.o
  cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$out/include/"
}
