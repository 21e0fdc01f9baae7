# exiv2: the image property module (travanel_image.dll). XMP through the prefix's expat; PNG
# (compressed text chunks) through zlib's static archive; wide paths (EXV_UNICODE_PATH) so the
# module opens any file name. No tools, samples, tests, translations, network or video.
dep_name=exiv2
dep_source=debian:exiv2=0.27.6-1
dep_build() {
  cmake_build "$src" -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_EXTERNAL_XMP=OFF \
    -DEXPAT_INCLUDE_DIR="$prefix/include" -DEXPAT_LIBRARY="$prefix/lib/libexpat.a" \
    -DEXIV2_ENABLE_PNG=ON -DZLIB_INCLUDE_DIR=/usr/$triplet/include \
    -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a \
    -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_PRINTUCS2=ON -DEXIV2_ENABLE_LENSDATA=ON \
    -DEXIV2_ENABLE_VIDEO=OFF -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_CURL=OFF \
    -DEXIV2_ENABLE_SSH=OFF -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_WIN_UNICODE=ON \
    -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF \
    -DEXIV2_BUILD_DOC=OFF -DEXIV2_BUILD_FUZZ_TESTS=OFF -DEXIV2_ENABLE_DYNAMIC_RUNTIME=OFF \
    -DEXIV2_TEAM_WARNINGS_AS_ERRORS=OFF -DEXIV2_TEAM_PACKAGING=OFF -DBUILD_WITH_CCACHE=OFF \
    -DCMAKE_CXX_FLAGS="-DXML_STATIC"
}
