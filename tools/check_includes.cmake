# Build step: a room reaches another room's headers only through its include root, as
# "<room>/<header>". A quoted include is looked up beside the including file first, and a path
# through a room's link in the build tree leads back into src/, so an include whose path climbs
# out with ".." (or names an absolute path) would reach any header without linking its room:
# this step refuses every such include in the files under ROOT and names them.
# Usage: cmake -DROOT=<folder> [-DSTAMP=<file written when all pass>] -P check_includes.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false "${ROOT}/*.h" "${ROOT}/*.hpp" "${ROOT}/*.cpp" "${ROOT}/*.cc"
     "${ROOT}/*.inc")
list(SORT sources)
set(refused)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*[\">]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<]([^\">]*)[\">]" spelled "${line}")
    set(path "${CMAKE_MATCH_1}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      string(STRIP "${line}" line)
      list(APPEND refused "  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n" listed)
  message(FATAL_ERROR "Includes that leave the room's include root (write \"<room>/<header>\" and link "
                      "the room instead):\n${listed}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
