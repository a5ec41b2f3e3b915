# The engine's layers, lowest first: a library uses only the layers before it (the README's
# table of layers).  Names joined by a comma are one layer: sdb_streams names the streams,
# which are built into sdb_core.
set(SDB_ENGINE_LAYERS sdb_platform sdb_core,sdb_streams sdb_pages sdb_table sdb_memtemp sdb_disk
    sdb_access sdb_sql sdb_query)

# The program's libraries above the engine, lowest first, in the same sense: the Qt-free base
# (number formats, exact money, the window's database component), the document core and the
# period close, then the platform on Qt and the areas of the program.
set(SDB_APP_LAYERS app_platform_base app_document_core app_period_close app_platform app_registers
    app_shell app_printing app_reports app_masterdata app_members app_documents app_labels
    app_windows)

# The libraries that must link no Qt: the engine's and the program's Qt-free ones (their child
# programs and benchmarks run without a user interface).
set(SDB_QT_FREE_LAYERS ${SDB_ENGINE_LAYERS} app_platform_base app_document_core app_period_close)

# Each test folder under tests/engine and the layer its tests stand on: they link that library
# and, through it, the ones below.  A folder not named here takes the entry of the nearest
# folder above it (tests/engine/sql/expr is tested as engine/sql).  The access tests run the
# components with the SQL engine plugged in (filters, locates and the integration tests go
# through it); the query component stands above both.
set(SDB_TEST_FOLDER_LAYERS
    engine/platform=sdb_platform
    engine/storage/core=sdb_core
    engine/storage/streams=sdb_core
    engine/storage/pages=sdb_pages
    engine/storage/table=sdb_table
    engine/storage/memtemp=sdb_memtemp
    engine/storage/disk=sdb_disk
    engine/access=sdb_sql
    engine/access/query=sdb_query
    engine/sql=sdb_sql)

# Sets `out` to the library of the test folder `folder` (relative to tests/), "" when the
# folder is not an engine test folder.
function(sdb_test_folder_layer folder out)
  set(best "")
  set(best_length 0)
  foreach(entry IN LISTS SDB_TEST_FOLDER_LAYERS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 prefix)
    list(GET pair 1 library)
    string(LENGTH "${prefix}" length)
    if((folder STREQUAL prefix OR folder MATCHES "^${prefix}/") AND length GREATER best_length)
      set(best ${library})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sets `out` to the position of library `library` in SDB_ENGINE_LAYERS followed by
# SDB_APP_LAYERS, -1 when it is none of ours.
function(sdb_layer_rank library out)
  set(rank 0)
  foreach(layer IN LISTS SDB_ENGINE_LAYERS SDB_APP_LAYERS)
    string(REPLACE "," ";" names "${layer}")
    if(library IN_LIST names)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# Sets `out` to TRUE when `library` is one that must link no Qt.
function(sdb_layer_qt_free library out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(layer IN LISTS SDB_QT_FREE_LAYERS)
    string(REPLACE "," ";" names "${layer}")
    if(library IN_LIST names)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
