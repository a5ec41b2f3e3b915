# Precompiled headers.  Most of the compile time of a window test or a window goes into parsing
# Qt's headers and GoogleTest's again for every source file.  Each kind of target below has one
# small target that compiles those headers once, with the same flags as its users (it links
# what they link, so definitions, include folders and sanitizer options match), and the test
# programs and the program's areas reuse the result (REUSE_FROM).  Only system and library
# headers go in: a change to one of the project's own headers recompiles what includes it, not
# every test.  A compile that cannot use the result (different flags) reads the headers as
# usual, and CMake's -Winvalid-pch says so.
option(SDB_PRECOMPILED_HEADERS "Compile the test programs and the windows against precompiled headers" ON)

# ccache stores a compile that reads a precompiled header only when told to accept its recorded
# definitions and time macros (it hashes the precompiled file itself, so a changed header still
# misses); without that it passes every such compile through uncached.
if(SDB_PRECOMPILED_HEADERS)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "SLOPPINESS")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
        ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

# Standard headers nearly every test and window includes.
set(SDB_PCH_STANDARD <string> <vector> <memory> <map> <functional> <filesystem> <stdexcept>)
# Qt's headers the windows and window tests include most.
set(SDB_PCH_QT <QApplication> <QWidget> <QString> <QStringList> <QLabel> <QVBoxLayout>
    <QHBoxLayout> <QGridLayout> <QPushButton> <QLineEdit> <QImage> <QTemporaryDir> <QTableView>
    <QComboBox> <QRadioButton> <QCloseEvent> <QKeyEvent> <QGroupBox> <QDir> <QMdiSubWindow>
    <QMdiArea> <QCalendarWidget> <QPainter>)

# sdb_pch_target(<name> HEADERS <header>... LINK <library>...): the target whose precompiled
# headers others reuse through sdb_pch_reuse.
function(sdb_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK" ${ARGN})
  if(NOT SDB_PRECOMPILED_HEADERS)
    return()
  endif()
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# sdb_pch_reuse(<pch target> <target>...)
function(sdb_pch_reuse pch)
  if(NOT SDB_PRECOMPILED_HEADERS)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endforeach()
endfunction()
