# libcurl for WebDAV roots: HTTP and HTTPS only, TLS by Windows' own Schannel (certificates
# checked against the system's store, or TRAVANEL_WEBDAV_CAFILE's), no other dependency.
# No CA bundle or folder is compiled in: the build machine's paths mean nothing on Windows.
# Schannel brings SSPI, which answers digest authentication through the system's package.
dep_name=curl
dep_source=debian:curl=7.88.1-10+deb12u15
dep_build() {
  cmake_build "$src" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DPICKY_COMPILER=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNIX_SOCKETS=OFF \
    -DENABLE_ARES=OFF
}
