# Run by the tests `app_shape` and `app_shape_refused` (cmake -P): fails when a source under
# SOURCE_DIR/TREE is longer than MAX_FILE_LINES lines or holds a function longer than
# MAX_FUNCTION_LINES lines (defaults 1000 and 150), unless ALLOWED lists it.  Function extents
# come from universal-ctags (CTAGS): a definition's first line to its closing brace, lambdas
# counted in the function that holds them.
#
# ALLOWED is a list of today's known offenders, one a line ("#" starts a comment):
#   app/documents/mobile.cpp                       the file may be long
#   app/documents/mobile.cpp Tmobile::BuildScreen  that function may be long
# An entry that no longer offends fails the check too, so the list only ever shrinks.
cmake_minimum_required(VERSION 3.25)
if(NOT TREE)
  set(TREE app)
endif()
if(NOT MAX_FILE_LINES)
  set(MAX_FILE_LINES 1000)
endif()
if(NOT MAX_FUNCTION_LINES)
  set(MAX_FUNCTION_LINES 150)
endif()
if(NOT CTAGS)
  message(FATAL_ERROR "universal-ctags not found (Debian package universal-ctags)")
endif()

set(allowed "")
if(ALLOWED)
  file(STRINGS "${ALLOWED}" entries)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "#.*$" "" entry "${entry}")
    string(STRIP "${entry}" entry)
    string(REGEX REPLACE "[ \t]+" " " entry "${entry}")
    if(entry)
      list(APPEND allowed "${entry}")
    endif()
  endforeach()
endif()
set(offending_allowed "")
set(faults "")

# Files: their lines are their newlines, and one more for a last line without one.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${TREE}/*.h
     ${SOURCE_DIR}/${TREE}/*.cpp)
list(SORT sources)
list(LENGTH sources checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${TREE}")
endif()
foreach(source IN LISTS sources)
  file(READ ${SOURCE_DIR}/${source} content)
  string(LENGTH "${content}" total)
  string(REPLACE "\n" "" joined "${content}")
  string(LENGTH "${joined}" rest)
  math(EXPR lines "${total} - ${rest}")
  if(NOT content MATCHES "\n$" AND total GREATER 0)
    math(EXPR lines "${lines} + 1")
  endif()
  if(lines GREATER MAX_FILE_LINES)
    if("${source}" IN_LIST allowed)
      list(APPEND offending_allowed "${source}")
    else()
      list(APPEND faults "${source} has ${lines} lines")
    endif()
  endif()
endforeach()

# Functions: one "file|first|last|scope kind|scope|name" line each.
execute_process(
  COMMAND ${CTAGS} -x "--_xformat=%F|%n|%e|%p|%s|%N" --languages=C++ --langmap=C++:+.h
          --kinds-C++=f -R ${TREE}
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE tags
  ERROR_VARIABLE tag_errors
  RESULT_VARIABLE tag_result)
if(NOT tag_result EQUAL 0)
  message(FATAL_ERROR "${CTAGS} failed (${tag_result}): ${tag_errors}")
endif()
string(REPLACE ";" "," tags "${tags}")
string(REPLACE "\n" ";" tags "${tags}")
set(functions 0)
foreach(tag IN LISTS tags)
  if(NOT tag MATCHES "^([^|]+)\\|([0-9]+)\\|([0-9]*)\\|([^|]*)\\|([^|]*)\\|(.+)$")
    continue()
  endif()
  set(source ${CMAKE_MATCH_1})
  set(first ${CMAKE_MATCH_2})
  set(last "${CMAKE_MATCH_3}")
  set(scope_kind "${CMAKE_MATCH_4}")
  set(scope "${CMAKE_MATCH_5}")
  set(name "${CMAKE_MATCH_6}")
  if(name MATCHES "^__anon")
    continue()  # a lambda: its lines count in the function around it
  endif()
  if(scope_kind STREQUAL "class" OR scope_kind STREQUAL "struct")
    string(REGEX REPLACE "^.*::" "" owner "${scope}")
    set(name "${owner}::${name}")
  endif()
  math(EXPR functions "${functions} + 1")
  if(last STREQUAL "")
    list(APPEND faults "${source} ${name} has no end ctags can find")
    continue()
  endif()
  math(EXPR lines "${last} - ${first} + 1")
  if(lines GREATER MAX_FUNCTION_LINES)
    if("${source} ${name}" IN_LIST allowed)
      list(APPEND offending_allowed "${source} ${name}")
    else()
      list(APPEND faults "${source} ${name} has ${lines} lines")
    endif()
  endif()
endforeach()
if(functions EQUAL 0)
  message(FATAL_ERROR "ctags found no functions under ${SOURCE_DIR}/${TREE}")
endif()

set(stale "")
foreach(entry IN LISTS allowed)
  if(NOT "${entry}" IN_LIST offending_allowed)
    list(APPEND stale "${entry}")
  endif()
endforeach()

set(report "")
if(faults)
  list(SORT faults)
  list(JOIN faults "\n  " text)
  string(APPEND report "longer than ${MAX_FILE_LINES} lines a file or ${MAX_FUNCTION_LINES} "
         "a function:\n  ${text}\n")
endif()
if(stale)
  list(JOIN stale "\n  " text)
  string(APPEND report "allowed but no longer too long (take them off the list):\n  ${text}\n")
endif()
if(report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "${checked} sources and ${functions} functions of ${TREE}/ within "
        "${MAX_FILE_LINES} and ${MAX_FUNCTION_LINES} lines")
