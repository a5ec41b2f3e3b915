// The short way of moving a restricted cursor one record along its own index: instead of a
// whole search per move (planning, cost estimates and a fresh descent for the range's ends),
// the cursor steps through its index from its current entry (kept in its position cache while
// the table is unchanged), tests each record against its range and filters, and stops at the
// first record past the range's far end.  The answer is the one the search gives: the first
// record after the current one (or from the edge) in index order that passes the range and the
// filters.
//
// It declines (kUndecided) whatever it cannot answer cheaply or where the search has rules of
// its own: a cursor without an index or with distinct fields, a complete and current record
// bitmap (the search answers from it), a current record that is gone, an index entry whose
// record cannot be read, and a filter that rejects many records in a row (the search may have
// a better index for it).  The caller then runs the search.
//
// REQUIRES: the caller holds the table's lock.  Raises what the index and record manager raise
// on a damaged index.  Reads candidates into a scratch buffer of its own: the cursor's
// RecordBuffer is not touched; its PositionCache, when it has one, is left on the found entry.
#pragma once

#include <cstdint>

#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_search.h"

namespace sdb {

class TSDBCursor;
class TSDBTableData;

enum class TSDBIndexWalkResult : uint8_t {
  kFound,      // `found` is the next record
  kNone,       // there is no further record in the direction
  kUndecided,  // run the search
};

// `found_record` (optional): on kFound its buffer receives the record found, as read.
TSDBIndexWalkResult WalkCursorIndex(TSDBTableData& table, TSDBCursor& cursor, bool forward,
                                    bool from_edge, TSDBRecordID& found,
                                    TSDBFoundRecord* found_record = nullptr);

}  // namespace sdb
