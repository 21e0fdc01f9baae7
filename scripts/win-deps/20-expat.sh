# expat: the WebDAV multistatus parser and the XML of Office documents.
dep_name=expat
dep_source=debian:expat=2.5.0-1+deb12u2
dep_build() {
  # Debian's security patches test "#if XML_DTD == 1", as the autotools build defines it; the
  # CMake build's template defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat/expat_config.h.cmake"
  cmake_build "$src/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
}
