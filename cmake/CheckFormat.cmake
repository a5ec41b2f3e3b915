# Run by the tests `app_format` and `app_format_refused` (cmake -P): fails when a source under
# SOURCE_DIR/TREE differs from the layout of the .clang-format above it (CLANG_FORMAT, the
# Debian clang-format the project installs), naming each such file and how many of its lines
# would change.  Tables kept in columns stand between `// clang-format off` and `on`.
cmake_minimum_required(VERSION 3.25)
if(NOT TREE)
  set(TREE app)
endif()
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format not found (Debian package clang-format)")
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${TREE}/*.cpp"
     "${SOURCE_DIR}/${TREE}/*.h")
list(SORT sources)
set(faults "")
foreach(source IN LISTS sources)
  # --dry-run names every place it would change as a warning of its own.
  execute_process(COMMAND "${CLANG_FORMAT}" --dry-run "${SOURCE_DIR}/${source}"
                  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-format failed on ${source}:\n${report}")
  endif()
  string(REGEX MATCHALL "warning: code should be clang-formatted" places "${report}")
  list(LENGTH places count)
  if(count GREATER 0)
    string(APPEND faults "\n  ${source}, places: ${count}")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "off the layout of .clang-format (git clang-format, or clang-format -i):"
                      "${faults}\n\n")
endif()
message(STATUS "every source of ${TREE}/ keeps its layout")
