// The seam through which the storage engine opens a bare cursor of the data-access layer on a
// table it already holds: the B-tree index reads every record of a table through one when it
// builds a new index.  The data-access layer installs the factory at start-up (its local
// cursor: created without session, given the session and table name, then attached to the
// open table data); tests install fakes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace sdb {

class TSDBBaseSession;
class TSDBCursor;
class TSDBTableData;

// Returns a cursor opened on `table_data` (already open) in storage order (IndexID -1),
// positioned before the first record, its field definitions and buffer sizes initialised.
// `session` and `table_data` are borrowed.
using TSDBLocalCursorFactory = std::function<std::unique_ptr<TSDBCursor>(
    TSDBBaseSession* session, std::string_view table_name, TSDBTableData* table_data)>;

// Installs (or, with an empty function, removes) the process-wide factory.  Not thread-safe:
// install before any table is opened.
void SetLocalCursorFactory(TSDBLocalCursorFactory factory);
// A new cursor from the installed factory; raises EAbstractError when none is installed.
std::unique_ptr<TSDBCursor> CreateLocalCursor(TSDBBaseSession* session,
                                              std::string_view table_name,
                                              TSDBTableData* table_data);

}  // namespace sdb
