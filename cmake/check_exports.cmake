# Fails unless the shared library exports exactly the functions that the exported interface
# declares: frame/library_api.h and the *_api.h headers it includes.
#   cmake -DLIBRARY=<libOrx32P.so> -DNM=<nm> -DCC=<C compiler> -DSRC=<source dir> \
#         -P check_exports.cmake
#
# The header is run through the preprocessor as the library sees it, so the operations that
# the macro lists declare count too; every ORX_API function declaration is an export.

foreach(var LIBRARY NM CC SRC)
  if(NOT ${var})
    message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(
  COMMAND "${CC}" -E -P -x c -DORX_BUILDING_LIBRARY -I "${SRC}" "${SRC}/frame/library_api.h"
  OUTPUT_VARIABLE preprocessed ERROR_VARIABLE cc_errors RESULT_VARIABLE cc_result)
if(NOT cc_result EQUAL 0)
  message(FATAL_ERROR "preprocessing frame/library_api.h failed:\n${cc_errors}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " preprocessed "${preprocessed}")
# ORX_API expands to the visibility attribute; the name is the identifier before "(".
set(declaration
    "visibility ?\\( ?\"default\" ?\\) ?\\) ?\\)[^;(]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*) ?\\(")
string(REGEX MATCHALL "${declaration}" matches "${preprocessed}")
set(declared "")
foreach(match IN LISTS matches)
  string(REGEX REPLACE "^${declaration}$" "\\1" name "${match}")
  list(APPEND declared "${name}")
endforeach()
list(REMOVE_DUPLICATES declared)
list(LENGTH declared declared_count)
if(declared_count EQUAL 0)
  message(FATAL_ERROR "no ORX_API declarations found in frame/library_api.h")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_errors RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed:\n${nm_errors}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  # "value type name", optionally with a version suffix on the name.
  if(line MATCHES "^[0-9A-Fa-f]* *[A-Za-z] ([^ @]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)

set(undeclared ${exported})
list(REMOVE_ITEM undeclared ${declared})
set(missing ${declared})
list(REMOVE_ITEM missing ${exported})

list(LENGTH exported exported_count)
set(problems "")
if(undeclared)
  list(SORT undeclared)
  list(JOIN undeclared "\n  " text)
  string(APPEND problems "Exported but not declared in the exported interface:\n  ${text}\n")
endif()
if(missing)
  list(SORT missing)
  list(JOIN missing "\n  " text)
  string(APPEND problems "Declared in the exported interface but not exported:\n  ${text}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "Exports: ${exported_count} symbols, all of them declared; ${declared_count} declared, all of them exported")
