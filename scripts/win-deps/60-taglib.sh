# taglib: the audio property module (travanel_audio.dll), zlib from libz-mingw-w64-dev (its
# static archive: the import library would make the module need zlib1.dll). Debian's source
# takes UTF8-CPP from libutfcpp-dev (headers only) instead of its bundled copy.
dep_name=taglib
dep_source=debian:taglib=1.13-2+deb12u1
dep_build() {
  cmake_build "$src" -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF \
    -DWITH_ZLIB=ON -DZLIB_INCLUDE_DIR=/usr/$triplet/include -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a \
    -DCMAKE_CXX_FLAGS="-I/usr/include/utf8cpp"
}
