# The libraries of the Windows build (scripts/build-windows.sh builds them from their sources
# into TRAVANEL_WINDOWS_DEPS, the recipes in scripts/win-deps/), zlib from Debian's
# libz-mingw-w64-dev: all linked into the executable (start-up cost matters on Linux only, where
# they are loaded on first use).
#
# A library the prefix does not hold keeps its lazy stand-in, whose TDynamicLibrary has no file
# name on Windows: the features it serves answer "Not supported in this build". Only its
# declarations are needed to compile; they come from the build machine's headers, searched
# after mingw-w64's own (-idirafter).
set(TRAVANEL_WINDOWS_DEPS "" CACHE PATH "Prefix holding the Windows builds of the libraries")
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

# One library of the Windows build, target travanel_<name>_headers: linked in when the prefix
# holds all of its ARCHIVES (in link order, then the SYSTEM libraries they call), else its lazy
# stand-in platform/posix/lazy_<standin>_posix.cpp is compiled (with no file to load).
set(TRAVANEL_WINDOWS_LAZY_STANDINS "")
set(TRAVANEL_WINDOWS_LINKED "")
macro(travanel_windows_library name standin)
  cmake_parse_arguments(lib "" "" "ARCHIVES;SYSTEM;DEFINES" ${ARGN})
  add_library(travanel_${name}_headers INTERFACE)
  set(lib_files "")
  set(lib_found TRUE)
  foreach(archive IN LISTS lib_ARCHIVES)
    if(NOT EXISTS ${TRAVANEL_WINDOWS_DEPS}/lib/${archive})
      set(lib_found FALSE)
    endif()
    list(APPEND lib_files ${TRAVANEL_WINDOWS_DEPS}/lib/${archive})
  endforeach()
  if(lib_ARCHIVES AND lib_found)
    target_include_directories(travanel_${name}_headers SYSTEM INTERFACE
      ${TRAVANEL_WINDOWS_DEPS}/include)
    target_compile_definitions(travanel_${name}_headers INTERFACE ${lib_DEFINES})
    target_link_libraries(travanel_${name}_headers INTERFACE ${lib_files} ${lib_SYSTEM})
    list(APPEND TRAVANEL_WINDOWS_LINKED ${name})
  else()
    target_link_libraries(travanel_${name}_headers INTERFACE travanel_host_headers)
    if(NOT "${standin}" STREQUAL "")
      list(APPEND TRAVANEL_WINDOWS_LAZY_STANDINS ${standin})
    endif()
  endif()
endmacro()

travanel_windows_library(sqlite "" ARCHIVES libsqlite3.a)
travanel_windows_library(zip "" ARCHIVES libzip.a libbz2.a
  SYSTEM ${TRAVANEL_WINDOWS_ZLIB} bcrypt DEFINES ZIP_STATIC)
travanel_windows_library(expat libexpat ARCHIVES libexpat.a DEFINES XML_STATIC)
# libcurl: HTTP(S) alone, TLS by Schannel (secur32 is loaded by libcurl itself).
travanel_windows_library(curl libcurl ARCHIVES libcurl.a
  SYSTEM ws2_32 crypt32 bcrypt advapi32 DEFINES CURL_STATICLIB)
# libpq with TLS: its own objects, then PostgreSQL's common and portability code, OpenSSL.
travanel_windows_library(pq libpq ARCHIVES libpq.a libpgcommon.a libpgport.a libssl.a
  libcrypto.a SYSTEM ws2_32 secur32 shell32 advapi32 gdi32 crypt32)
# libcdio keeps its Windows CD-drive driver (no configure switch drops it), which calls winmm.
travanel_windows_library(udf libudf ARCHIVES libudf.a libcdio.a SYSTEM winmm)
# The libyal readers share one libbfio (scripts/win-deps/libyal.bash), named after each;
# libvhdi keeps its own (scripts/win-deps/41-libvhdi.sh).
travanel_windows_library(bfio libbfio ARCHIVES libbfio.a)
travanel_windows_library(vhdi libvhdi ARCHIVES libvhdi.a)
travanel_windows_library(fsext libfsext ARCHIVES libfsext.a libbfio.a)
travanel_windows_library(fsntfs libfsntfs ARCHIVES libfsntfs.a libbfio.a)
travanel_windows_library(olecf libolecf ARCHIVES libolecf.a libbfio.a)
# Portable devices on Windows go through the system's own device API, never libmtp.
travanel_windows_library(mtp libmtp)
# The program's MD5 and SHA256 from OpenSSL's libcrypto (libpq's TLS needs it anyway); without
# it, bcrypt answers the digest names (platform/win32/lazy_libcrypto_win32.cpp).
travanel_windows_library(crypto "" ARCHIVES libcrypto.a SYSTEM ws2_32 gdi32 crypt32)
# GIO's and libacl's parts are answered by the win32 layer itself.
travanel_windows_library(gio "")
travanel_windows_library(acl "")
message(STATUS "Linked into travanel.exe: sqlite zip zlib ${TRAVANEL_WINDOWS_LINKED}")
message(STATUS "Not in this build: ${TRAVANEL_WINDOWS_LAZY_STANDINS}")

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
