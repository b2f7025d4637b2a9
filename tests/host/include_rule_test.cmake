# The build's include rule (tools/check_includes.cmake) on a small tree of its own: every include
# that climbs out of the room is named, and includes through an include root pass.
# Usage: cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P include_rule_test.cmake
# Each case: file|include line.
set(refused
    "shell/parent.cpp|#include \"../app/assets.h\""
    "app/update/up.h|#include \"../assets.h\""
    "shell/through_link.cpp|#include \"shell/../app/assets.h\""
    "shell/angled.cpp|#include <../app/assets.h>"
    "shell/spaced.h|  #  include   \"../../src/app/assets.h\""
    "shell/trailing.cpp|#include \"app/..\""
    "shell/absolute.cpp|#include \"/usr/include/stdio.h\"")
set(accepted
    "shell/room.cpp|#include \"app/assets.h\""
    "shell/system.cpp|#include <vector>"
    "app/nested.cpp|#include \"app/update/updater.h\""
    "base/dots.h|#include \"base/..hidden.h\""
    "base/comment.cpp|// #include \"../app/assets.h\" is refused")

file(REMOVE_RECURSE "${WORK}")
foreach(entry IN LISTS refused accepted)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 line)
  file(APPEND "${WORK}/${name}" "// fixture\n${line}\nint x;\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DSTAMP=${WORK}/stamp -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(failures)
if(result EQUAL 0)
  list(APPEND failures "the check passed a tree with refused includes")
endif()
if(EXISTS "${WORK}/stamp")
  list(APPEND failures "the check wrote its stamp")
endif()
foreach(entry IN LISTS refused)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  string(FIND "${out}" "  ${name}: #" found)
  if(found EQUAL -1)
    list(APPEND failures "not named: ${name}")
  endif()
endforeach()
foreach(entry IN LISTS accepted)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  string(FIND "${out}" "  ${name}:" found)
  if(NOT found EQUAL -1)
    list(APPEND failures "named though it is right: ${name}")
  endif()
endforeach()

# The same tree without the refused files passes and writes its stamp.
foreach(entry IN LISTS refused)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  file(REMOVE "${WORK}/${name}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DSTAMP=${WORK}/stamp -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE clean ERROR_VARIABLE clean)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK}/stamp")
  list(APPEND failures "the right includes alone failed: ${clean}")
endif()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "include rule:\n  ${listed}\nthe check said:\n${out}")
endif()
