// The record copy of whole datasets: every record of a source dataset appended to a
// destination dataset, field by field by name, the building block of importing (and later
// copying and restructuring) tables.
//
// Values move as engine values (TSDBDataSet::GetFieldValue / SetFieldValue over the visible
// fields), so large values arrive byte for byte.  A source field whose name the destination
// lacks is not copied.
//
// Problems are either raised or, with `log_errors`, appended to `log` one line each ending in
// "\r\n":
//   "Error copying table. Record #%d, field '%s' was copied with Null value due to error: %s"
//   "Error copying table. Record #%d was not imported due to error: %s" (and one more "\r\n")
// and the copy goes on.  The source is put back on the record it stood on.
//
// Both datasets must be open (the destination writable); one thread.
#pragma once

#include <string>

namespace sdb {

class TSDBDataSet;

// True when every record was copied.
bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination, bool log_errors,
                 std::string& log);

}  // namespace sdb
