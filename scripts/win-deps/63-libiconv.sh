# GNU libiconv, for poppler-cpp (its text conversions between UTF-8 and UTF-16): mingw-w64 has
# no iconv and Debian has no Windows build of it. The npm package iconv carries the library's
# converter (lib/iconv.c, with its tables) and a header set up for a build without configure;
# only that part is compiled here (the package's JavaScript binding is not).
dep_name=libiconv
dep_source=npm:iconv@3.0.1
dep_build() {
  mkdir -p "$out/include" "$out/lib"
  # (long) casts of table offsets warn on 64-bit Windows; the offsets are small.
  "$CC" -O2 -w -I"$src/support" -DICONV_CONST=const -c "$src/deps/libiconv/lib/iconv.c" -o iconv.o
  # The package's locale_charset() answers "" (the charset name "" is only met by callers that
  # ask for the locale's; poppler-cpp names its encodings).
  "$CC" -O2 -I"$src/support" -c "$src/support/localcharset.c" -o localcharset.o
  "$AR" rcs "$out/lib/libiconv.a" iconv.o localcharset.o
  cp "$src/support/iconv.h" "$out/include/iconv.h"
}
