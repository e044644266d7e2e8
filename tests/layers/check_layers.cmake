# Checks the include direction of the layers: every source of src/ and
# tools/ includes only from its own folder or from a folder of a lower
# layer, as the table under "## Layers" in the architecture document says
# ("| <layer> | <folder>, <folder> |"). A file in a folder the table does
# not name fails too, so that a new folder is given its place. Rows of the
# form "| engine <name> | <prefix> |" name the files of an engine of the
# indexed files: only the folder of the table that holds them includes
# them, so that nothing above names an engine.
#
#   cmake -DROOT=<tree> -DDOC=<architecture.md> -P check_layers.cmake
#
# Prints each include against the direction and ends with an error when
# there is one.
cmake_minimum_required(VERSION 3.25)
foreach(v ROOT DOC)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_layers: ${v} not given")
  endif()
endforeach()

# The table: folder -> layer.
file(STRINGS ${DOC} doc_lines)
set(in_layers OFF)
set(folders "")
set(engine_prefixes "")
foreach(line IN LISTS doc_lines)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Layers")
      set(in_layers ON)
    else()
      set(in_layers OFF)
    endif()
  elseif(in_layers AND line MATCHES "^\\| *engine [^|]*\\| *`?([^|`]+)`? *\\|")
    string(STRIP "${CMAKE_MATCH_1}" prefix)
    list(APPEND engine_prefixes ${prefix})
  elseif(in_layers AND line MATCHES "^\\| *([0-9]+) *\\| *([^|]+)\\|")
    set(layer ${CMAKE_MATCH_1})
    string(REPLACE "," ";" names "${CMAKE_MATCH_2}")
    foreach(name IN LISTS names)
      string(STRIP "${name}" name)
      list(APPEND folders ${name})
      set(layer_of_${name} ${layer})
    endforeach()
  endif()
endforeach()
if(NOT folders)
  message(FATAL_ERROR "check_layers: no table under \"## Layers\" in ${DOC}")
endif()

# folder_of(path out): the longest folder of the table that holds `path`.
function(folder_of path out)
  set(best "")
  foreach(f IN LISTS folders)
    string(LENGTH "${f}" n)
    string(LENGTH "${best}" b)
    if((path MATCHES "^${f}/") AND n GREATER b)
      set(best ${f})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/src/*.h ${ROOT}/src/*.cc ${ROOT}/tools/*.h ${ROOT}/tools/*.cc)
list(SORT sources)
set(faults 0)
foreach(source IN LISTS sources)
  folder_of(${source} own)
  if(own STREQUAL "")
    message("${source}: its folder has no layer in ${DOC}")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
    # Includes name files from src/ (the include folder of every target);
    # a name without a folder is a neighbour, a generated or a system file.
    if(NOT EXISTS ${ROOT}/src/${name})
      continue()
    endif()
    # An engine's files are included only within the folder of the layer
    # table that holds them.
    foreach(prefix IN LISTS engine_prefixes)
      folder_of(${prefix}x engine_folder)
      string(FIND "src/${name}" "${prefix}" at)
      if(at EQUAL 0 AND NOT own STREQUAL engine_folder)
        message("${source} includes src/${name}: an engine's file, named "
                "only in ${engine_folder}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
    folder_of(src/${name} theirs)
    if(theirs STREQUAL own OR theirs STREQUAL "")
      continue()
    endif()
    if(NOT layer_of_${theirs} LESS layer_of_${own})
      message("${source} includes src/${name}: ${own} (layer "
              "${layer_of_${own}}) may not build on ${theirs} (layer "
              "${layer_of_${theirs}})")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) against the layers of ${DOC}")
endif()
list(LENGTH sources n)
message("${n} sources follow the layers of ${DOC}")
