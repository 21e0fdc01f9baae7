# poppler with its C++ interface, for the PDF property module (travanel_pdf.dll): FreeType
# (which the core insists on) and the prefix's libiconv (poppler-cpp's UTF-16 conversions);
# no image decoders, colour management, signatures, network, Cairo, Boost, Qt, GLib, tools or
# tests. Compiled as the static library it is (no DLL export marks). Fonts come from the
# Windows configuration (no fontconfig).
dep_name=poppler
dep_source=debian:poppler=22.12.0-2+deb12u2
dep_build() {
  cmake_build "$src" -DENABLE_CPP=ON -DENABLE_UTILS=OFF -DENABLE_GLIB=OFF \
    -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_BOOST=OFF \
    -DENABLE_LIBOPENJPEG=none -DENABLE_DCTDECODER=none -DENABLE_CMS=none -DENABLE_LIBCURL=OFF \
    -DENABLE_ZLIB=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF \
    -DWITH_Cairo=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DBUILD_GTK_TESTS=OFF \
    -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF \
    -DRUN_GPERF_IF_PRESENT=OFF -DENABLE_RELOCATABLE=OFF -DFONT_CONFIGURATION=win32 \
    -DICONV_INCLUDE_DIR="$prefix/include" -DICONV_LIBRARIES="$prefix/lib/libiconv.a" \
    -DICONV_SECOND_ARGUMENT_IS_CONST=ON \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" \
    -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
    -DCMAKE_CXX_FLAGS="-DPOPPLER_CPP_STATIC_DEFINE -DPOPPLER_PRIVATE_STATIC_DEFINE"
}
