# FreeType, which poppler's core needs (its font tables); nothing optional: no zlib, bzip2, PNG,
# HarfBuzz or Brotli (the PDF module reads document information, it draws nothing).
dep_name=freetype
dep_source=debian:freetype=2.12.1+dfsg-5+deb12u4
dep_build() {
  cmake_build "$src" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
