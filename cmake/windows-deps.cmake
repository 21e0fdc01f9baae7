# The libraries of the Windows build (scripts/build-windows.sh builds them into
# TRAVANEL_WINDOWS_DEPS): SQLite, libzip and bzip2 compiled from their sources, zlib from
# Debian's libz-mingw-w64-dev, all linked into the executable (start-up cost matters on Linux only,
# where they are loaded on first use). MD5 and SHA256 come from the system's bcrypt.
#
# The libraries with no Windows build here (libpq, libcurl, expat, libmtp, libudf,
# libvhdi, libfsext, libfsntfs, libbfio, libolecf) keep their lazy stand-ins, whose TDynamicLibrary has no file name on
# Windows: the features they serve (PostgreSQL target, WebDAV roots, document properties of
# Office files, portable devices, disk images) answer "Not supported in this build". Only
# their declarations are needed to compile; they come from the build machine's headers,
# searched after mingw-w64's own (-idirafter).
set(TRAVANEL_WINDOWS_DEPS "" CACHE PATH "Prefix holding the Windows builds of SQLite and libzip")
if(NOT TRAVANEL_WINDOWS_DEPS OR NOT EXISTS "${TRAVANEL_WINDOWS_DEPS}/lib/libzip.a"
   OR NOT EXISTS "${TRAVANEL_WINDOWS_DEPS}/lib/libbz2.a")
  message(FATAL_ERROR "TRAVANEL_WINDOWS_DEPS must name the prefix scripts/build-windows.sh fills")
endif()
find_package(Threads REQUIRED)
# zlib's static archive by its file name: CMake's Windows platform rules prefer the import
# library libz.dll.a, which would make the executable import zlib1.dll (no Windows ships it).
find_library(TRAVANEL_WINDOWS_ZLIB NAMES libz.a REQUIRED)

# Only the libraries' own headers are picked from the build machine, linked into a folder of
# their own: the whole of /usr/include would let glibc's headers answer the compiler's and
# the C++ library's feature probes.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(REMOVE_RECURSE ${host_headers})
file(MAKE_DIRECTORY ${host_headers}/main ${host_headers}/arch)
foreach(entry cdio expat.h expat_external.h libbfio.h libbfio libfsext.h libfsext libfsntfs.h
        libfsntfs libolecf.h libolecf libmtp.h
        libvhdi.h libvhdi openssl postgresql/libpq-fe.h postgresql/pg_config_ext.h
        postgresql/postgres_ext.h x86_64-linux-gnu/curl)
  get_filename_component(name ${entry} NAME)
  if(EXISTS /usr/include/${entry})
    file(CREATE_LINK /usr/include/${entry} ${host_headers}/main/${name} SYMBOLIC)
  endif()
endforeach()
if(EXISTS /usr/include/x86_64-linux-gnu/openssl)
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/openssl ${host_headers}/arch/openssl SYMBOLIC)
endif()
add_library(travanel_host_headers INTERFACE)
target_compile_options(travanel_host_headers INTERFACE "SHELL:-idirafter ${host_headers}/main"
  "SHELL:-idirafter ${host_headers}/arch")
# The declarations of a static build: no DLL imports.
target_compile_definitions(travanel_host_headers INTERFACE CURL_STATICLIB XML_STATIC)

add_library(travanel_zlib_headers INTERFACE)
target_link_libraries(travanel_zlib_headers INTERFACE ${TRAVANEL_WINDOWS_ZLIB})
add_library(travanel_zip_headers INTERFACE)
target_include_directories(travanel_zip_headers SYSTEM INTERFACE ${TRAVANEL_WINDOWS_DEPS}/include)
target_compile_definitions(travanel_zip_headers INTERFACE ZIP_STATIC)
target_link_libraries(travanel_zip_headers INTERFACE ${TRAVANEL_WINDOWS_DEPS}/lib/libzip.a
  ${TRAVANEL_WINDOWS_DEPS}/lib/libbz2.a ${TRAVANEL_WINDOWS_ZLIB} bcrypt)
add_library(travanel_sqlite_headers INTERFACE)
target_include_directories(travanel_sqlite_headers SYSTEM INTERFACE ${TRAVANEL_WINDOWS_DEPS}/include)
target_link_libraries(travanel_sqlite_headers INTERFACE ${TRAVANEL_WINDOWS_DEPS}/lib/libsqlite3.a)
foreach(name crypto gio acl pq udf vhdi fsext fsntfs bfio mtp curl expat olecf)
  add_library(travanel_${name}_headers INTERFACE)
  target_link_libraries(travanel_${name}_headers INTERFACE travanel_host_headers)
endforeach()
set(TRAVANEL_WINDOWS_LAZY_STANDINS libpq libcurl libexpat libmtp libudf libvhdi libfsext
    libfsntfs libbfio libolecf)
# No file to load: the stand-ins answer "Not supported in this build".
set(TRAVANEL_LAZY_SONAMES "")
foreach(lib GIO LIBZIP ZLIB LIBCRYPTO SQLITE3 LIBACL LIBPQ LIBUDF LIBVHDI LIBFSEXT LIBFSNTFS LIBBFIO
    LIBMTP LIBCURL LIBEXPAT LIBOLECF)
  list(APPEND TRAVANEL_LAZY_SONAMES TRAVANEL_${lib}_SONAME="")
endforeach()

# The system libraries of the win32 platform layer.
add_library(travanel_windows_system INTERFACE)
target_link_libraries(travanel_windows_system INTERFACE ntdll bcrypt advapi32 netapi32 shlwapi
  shell32 ole32 mpr)
target_compile_definitions(travanel_windows_system INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
  NOMINMAX _WIN32_WINNT=0x0A00)
