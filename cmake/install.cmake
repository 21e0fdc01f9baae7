# Install layout (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS travanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loadable modules of the program itself (modules/: PDF, image, audio): targets listed in the global property
# TRAVANEL_MODULES go to lib/travanel.
get_property(travanel_modules GLOBAL PROPERTY TRAVANEL_MODULES)
if(travanel_modules)
  install(TARGETS ${travanel_modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/travanel)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/travanel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/travanel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME travanel)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package that owns a library file, such as "libzip4" for libzip.so.4.1.0 (the
# -dev package owns only the unversioned link); "" when dpkg does not know it.
function(travanel_debian_package_of out_var library)
  set(package "")
  find_program(TRAVANEL_DPKG dpkg)
  if(TRAVANEL_DPKG AND EXISTS "${library}")
    get_filename_component(real "${library}" REALPATH)
    get_filename_component(name "${real}" NAME)
    # By file name: dpkg may record /lib/... where the path resolves to /usr/lib/...
    execute_process(COMMAND ${TRAVANEL_DPKG} -S "*/${name}" OUTPUT_VARIABLE owners
                    ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND owners MATCHES "^([^:, \n]+)")
      set(package "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out_var} "${package}" PARENT_SCOPE)
endfunction()

# The libraries loaded at run time (dlopen) are invisible to dpkg-shlibdeps, which finds only
# libc: the package depends on their run-time packages by name.
set(travanel_runtime_packages "")
get_property(travanel_lazy_libraries GLOBAL PROPERTY TRAVANEL_LAZY_LIBRARIES)
foreach(library IN LISTS travanel_lazy_libraries)
  travanel_debian_package_of(package "${library}")
  if(package)
    list(APPEND travanel_runtime_packages "${package}")
  else()
    message(STATUS "No Debian package found for ${library}; the package will not depend on it")
  endif()
endforeach()
list(REMOVE_DUPLICATES travanel_runtime_packages)
list(JOIN travanel_runtime_packages ", " travanel_runtime_depends)
message(STATUS "Debian package depends on: ${travanel_runtime_depends}")

set(CPACK_PACKAGE_NAME travanel)
set(CPACK_PACKAGE_VENDOR "Travanel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "lists all files of a file-system branch as CSV or SQLite rows")
set(CPACK_PACKAGE_DESCRIPTION
    "Travanel walks folders and ZIP archives level by level, filters the items (patterns,\n\
attributes, size, dates, levels) and writes one row per item with the chosen columns\n\
(names, sizes, dates, owners, permissions, MD5/SHA256 digests, ...) to standard output\n\
or into an SQLite table.")
set(CPACK_PACKAGE_CONTACT "Travanel developers <travanel@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${travanel_runtime_depends}")
# Type names come from the shared MIME database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
set(CPACK_GENERATOR DEB)
include(CPack)
