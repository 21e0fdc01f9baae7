# libzip, with bzip2 (the archive's other methods are read by the program itself).
dep_name=libzip
dep_source=debian:libzip=1.7.3-1
dep_build() {
  cmake_build "$src" -DENABLE_BZIP2=ON -DBZIP2_INCLUDE_DIR="$prefix/include" \
    -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" -DBZIP2_LIBRARY="$prefix/lib/libbz2.a" \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}
