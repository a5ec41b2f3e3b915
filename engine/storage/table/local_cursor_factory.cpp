/*
 * Holds one process-wide function and calls it to make cursors; a factory must be installed before
 * the first CreateLocalCursor, which otherwise raises.
 */
#include "engine/storage/table/local_cursor_factory.h"

#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

namespace {
// A function-local static is built on first use, so installing from another file's static
// initializer works.
TSDBLocalCursorFactory& Factory() {
  static TSDBLocalCursorFactory factory;
  return factory;
}
}  // namespace

void SetLocalCursorFactory(TSDBLocalCursorFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TSDBCursor> CreateLocalCursor(TSDBBaseSession* session,
                                              std::string_view table_name,
                                              TSDBTableData* table_data) {
  if (!Factory()) RaiseAbstractError("TSDBLocalCursor.Create");
  return Factory()(session, table_name, table_data);
}

}  // namespace sdb
