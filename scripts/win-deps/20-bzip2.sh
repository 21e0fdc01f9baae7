# bzip2, for libzip's bzip2 entries.
dep_name=bzip2
dep_source=debian:bzip2=1.0.8-5
dep_build() {
  local unit
  for unit in blocksort huffman crctable randtable compress decompress bzlib; do
    "$CC" -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$unit.c" -o "$unit.o"
  done
  mkdir -p "$out/lib" "$out/include"
  "$AR" rcs "$out/lib/libbz2.a" ./*.o
  cp "$src/bzlib.h" "$out/include/"
}
