# Run by the test `engine_includes` (cmake -P, SOURCE_DIR the repository root): fails when an
# engine source includes a header of a layer above its own.  The libraries' layers are those of
# SdbLayers.cmake, the tools stand above them all; inside the SQL library the folders stand in
# layers too, so that the expressions use only the lexer and its parameters (and the libraries
# below), the operators the expressions, and the statements both.
cmake_minimum_required(VERSION 3.25)

# Path prefixes (a folder, or a file name without its extension) and their ranks, lowest first;
# the longest prefix a path starts with gives its rank.
set(ranks
    engine/platform=0
    engine/storage/core=1
    engine/storage/streams=1
    engine/storage/pages=2
    engine/storage/table=3
    engine/storage/memtemp=4
    engine/storage/disk=5
    engine/access=6
    engine/sql/lexer=7
    engine/sql/reserved_words=7
    engine/sql/sql_params=7
    engine/sql/expr=8
    engine/sql/ao=9
    engine/sql=10
    engine/access/query=11
    engine/tools=12)

# Sets `out` to the rank of `path` (relative to the root), -1 when no prefix matches.
function(rank_of path out)
  set(best -1)
  set(best_length 0)
  foreach(entry IN LISTS ranks)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 prefix)
    list(GET pair 1 rank)
    string(LENGTH "${prefix}" length)
    if(path MATCHES "^${prefix}[/.]" AND length GREATER best_length)
      set(best ${rank})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp)
set(faults "")
list(LENGTH sources checked)
foreach(source IN LISTS sources)
  rank_of(${source} own)
  if(own LESS 0)
    list(APPEND faults "${source} stands in no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"engine/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
    rank_of(${header} rank)
    if(rank GREATER own)
      list(APPEND faults "${source} includes ${header}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no engine sources under ${SOURCE_DIR}/engine")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes above the layer:\n  ${text}")
endif()
message(STATUS "${checked} engine sources include only their layer and below")
