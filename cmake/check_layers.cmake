# Fails when a source under SRC includes a header of a higher layer.
#   cmake -DSRC=<dir> -P check_layers.cmake
#
# Layers from the bottom: a file may include headers of its own layer and of the layers below
# it. The exported C interface (frame/library_api.h and the *_api.h headers beside the
# subsystems) stands outside the order: every layer may include it, and it includes only
# itself. Every file under SRC must belong to a layer, so a new folder is placed here first.

if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<source dir> -P check_layers.cmake")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

# Rules (pattern@layer@name) are tried in order; the first whose pattern matches the path below SRC gives the
# layer. Files named by rules come before the folder that holds them.
set(rules
  "^frame/library_api\\.h$@api"
  "^[a-z0-9_]+/[a-z0-9_]+_api\\.h$@api"
  "^platform/@0@platform"
  "^frame/@1@frame"
  "^profile/@2@profile store"
  "^stages/@2@stages"
  "^clut/@3@table stages"
  "^record/@4@transform record"
  "^match/@5@matching engine"
  "^xform/@6@transform construction"
  "^export/@7@export"
)

# Sets <out_level> and <out_name> for a path below SRC; "none" when no rule matches.
function(layer_of path out_level out_name)
  foreach(rule IN LISTS rules)
    string(REPLACE "@" ";" fields "${rule}")
    list(GET fields 0 pattern)
    list(GET fields 1 level)
    if(path MATCHES "${pattern}")
      set(name "exported interface")
      list(LENGTH fields n)
      if(n GREATER 2)
        list(GET fields 2 name)
      endif()
      set(${out_level} "${level}" PARENT_SCOPE)
      set(${out_name} "${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_level} "none" PARENT_SCOPE)
  set(${out_name} "no layer" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.hpp" "${SRC}/*.c"
     "${SRC}/*.cpp" "${SRC}/*.inc")
list(SORT files)
set(problems "")
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" from from_name)
  if(from STREQUAL "none")
    string(APPEND problems "  ${file}: in no layer (add it to cmake/check_layers.cmake)\n")
    continue()
  endif()
  file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
    math(EXPR checked "${checked} + 1")
    layer_of("${target}" to to_name)
    if(to STREQUAL "none")
      string(APPEND problems "  ${file}: includes \"${target}\", which is in no layer\n")
    elseif(to STREQUAL "api")
      # Everyone may include the exported interface.
    elseif(from STREQUAL "api")
      string(APPEND problems
             "  ${file}: the exported interface includes \"${target}\" (${to_name})\n")
    elseif(to GREATER from)
      string(APPEND problems
             "  ${file} (${from_name}, ${from}) includes \"${target}\" (${to_name}, ${to})\n")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(problems)
  message(FATAL_ERROR "Includes that run up the layers:\n${problems}")
endif()
message(STATUS "Layers: ${count} files, ${checked} includes, none upward")
