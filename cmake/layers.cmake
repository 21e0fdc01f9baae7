# The folders of src/ as floors, bottom first. A file may include its own folder and any folder
# on a lower floor; folders on one floor (the sources of items) never include each other.
# Run as a script at every build: cmake -DSRC=<src> -P layers.cmake
set(floors
  "platform"
  "sysutils"
  "diagnostics"
  "blockio"
  "columns"
  "filters"
  "enumerators"
  "metadata"
  "properties"
  "sources/*"
  "sources"
  "listing"
  "app")

# The floor of a folder of src/ ("sources/zip" stands on "sources/*"), or -1.
function(floor_of folder out)
  set(index 0)
  set(found -1)
  foreach(floor IN LISTS floors)
    if(folder STREQUAL floor OR (floor STREQUAL "sources/*" AND folder MATCHES "^sources/[^/]+$"))
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.cpp" "${SRC}/*.hpp")
set(errors "")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  # Platform variants (platform/posix, platform/win32) belong to the platform floor.
  string(REGEX REPLACE "^platform/.*" "platform" folder "${folder}")
  if(folder STREQUAL "")
    continue()
  endif()
  floor_of("${folder}" own)
  if(own EQUAL -1)
    string(APPEND errors "  ${file}: its folder ${folder} is on no floor (cmake/layers.cmake)\n")
    continue()
  endif()
  file(STRINGS "${SRC}/${file}" lines REGEX "^#include \"[a-z0-9_/]+/[a-z0-9_]+\\.(hpp|h)\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"(.*)/[a-z0-9_]+\\.(hpp|h)\".*" "\\1" target "${line}")
    string(REGEX REPLACE "^platform/.*" "platform" target "${target}")
    if(target STREQUAL folder)
      continue()
    endif()
    floor_of("${target}" other)
    if(other EQUAL -1)
      continue()  # not a folder of src/ (a generated or library header)
    endif()
    if(NOT other LESS own)
      string(APPEND errors "  ${file} includes ${target}, which is not below ${folder}\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that go up or sideways between floors:\n${errors}")
endif()
