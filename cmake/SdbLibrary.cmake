# One library per engine layer (static, or shared in a test build): every .cpp file of the folder belongs to it,
# so adding a source file needs no CMake edit.
function(sdb_layer_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} ${SDB_LIBRARY_TYPE} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  # The sanitizer test runs spend most of their time in the engine: its libraries alone may be
  # optimised a little in a Debug build (the tests and the program stay at -O0).
  if(SDB_OPTIMIZE_ENGINE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O1>)
  endif()
endfunction()
