# Run by the tests `engine_includes` and `app_includes` (cmake -P, SOURCE_DIR the repository
# root, TREE "engine" or "app"): fails when a source of the tree includes a header of a layer
# above its own, or when a source of a layer that must stay free of Qt includes a Qt header.
# The libraries' layers are those of SdbLayers.cmake, the tools stand above them all; inside
# the SQL library the folders stand in layers too, so that the expressions use only the lexer
# and its parameters (and the libraries below), the operators the expressions, and the
# statements both.  In the program the Qt-free base is a few files of app/platform, named here
# one by one (a new file of the base is added here and to app/platform/CMakeLists.txt); the
# rest of that folder is the platform on Qt.
cmake_minimum_required(VERSION 3.25)
if(NOT TREE)
  set(TREE engine)
endif()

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
    engine/tools=12
    app/platform/format=20
    app/platform/money=20
    app/platform/window_database=20
    app/platform/save_retry=20
    app/platform/edit_state=20
    app/platform/thai_date=20
    app/documents/core=21
    app/shell/period_close=22
    app/platform=23
    app/registers=24
    app/shell=25
    app/printing=26
    app/reports=27
    app/masterdata=28
    app/members=29
    app/documents=30
    app/labels=31
    app/main=32)
# Sources of a rank up to this one use no Qt (the engine and the program's Qt-free libraries).
set(qt_free_rank 22)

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

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${TREE}/*.h
     ${SOURCE_DIR}/${TREE}/*.cpp)
set(faults "")
list(LENGTH sources checked)
foreach(source IN LISTS sources)
  rank_of(${source} own)
  if(own LESS 0)
    list(APPEND faults "${source} stands in no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include [<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include [<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    if(header MATCHES "^(engine|app)/")
      rank_of(${header} rank)
      if(rank GREATER own)
        list(APPEND faults "${source} includes ${header}")
      endif()
    elseif(NOT own GREATER qt_free_rank AND header MATCHES "^Q[A-Za-z]*(/|$)")
      list(APPEND faults "${source} includes Qt's <${header}>")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${TREE}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes above the layer:\n  ${text}")
endif()
message(STATUS "${checked} sources of ${TREE}/ include only their layer and below")
