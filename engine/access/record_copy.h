// The record copy of whole datasets: every record of a source dataset appended to a
// destination dataset, field by field, the building block of importing, copying and
// restructuring tables.
//
// Fields pair by name (a source field whose name the destination lacks is not copied) or, with
// `match_by_identity` between two tables, by the engine's field id: a source field goes to the
// field at the position of the source's restructure definition carrying its id (so a renamed
// field keeps its data), and only when none carries it, to the destination field of its name.
//
// Values move as engine values (TSDBDataSet::GetFieldValue / SetFieldValue), so large values
// arrive byte for byte; only a GRAPHIC field's value that begins with the 8-byte picture header
// (16-bit words 1 and 256, then a 32-bit size equal to the rest's length) arrives without it.
//
// Problems are either raised or, with `log_errors`, appended to `log` one line each ending in
// "\r\n":
//   "Error copying table. Record #%d, field '%s' was copied with Null value due to error: %s"
//   "Error copying table. Record #%d was not imported due to error: %s" (and one more "\r\n")
// and the copy goes on.
//
// Progress: after records 1, 1 + step, 1 + 2 step, ... (step = the source's record count
// divided by (end - start), plus 1; 1 when they are equal) the progress event gets
// start + copied x (end - start) / count, rounded; a false `continue_work` afterwards appends
// "Terminated by User.\r\n" and ends the copy (answer false).
//
// Batches: with `batch_records` > 0 the destination's changes are applied every that many
// records (or 16 MB of values) instead of at each post.  A failed post or apply drops the batch
// being built: with errors raised it raises; with errors logged the batch's other records are
// posted again one at a time (their values are kept until their batch is applied), so only
// the failing record is left out.  Outside a transaction only; a destination in a transaction
// applies at its commit.
//
// With errors logged, a source record that cannot be read ends the copy with
// "Error copying table. The records from record #%d on could not be read due to error: %s"
// (what was copied before stays).
//
// The source is put back on the record it stood on.  Both datasets must be open (the
// destination writable); one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sdb {

class TSDBDataSet;

struct TSDBRecordCopyOptions {
  int32_t start_percent = 0;
  int32_t end_percent = 100;
  // (sender: the source, percent, continue_work); none: no progress is reported.
  std::function<void(TSDBDataSet&, int32_t, bool&)> progress;
  bool match_by_identity = false;
  bool log_errors = true;
  int32_t batch_records = 0;
};

// True when every record was copied and the copy was not cancelled.
bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination,
                 const TSDBRecordCopyOptions& options, bool& continue_work, std::string& log);

// By name, no progress, no batches.
bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination, bool log_errors,
                 std::string& log);

// The reporting step of a copy of `record_count` records between `start` and `end` percent;
// at least 1 (a range that ends below its start reports after every record).
int64_t RecordCopyStep(int64_t record_count, int32_t start, int32_t end);

// Whether `data` (of `size` bytes) begins with the picture header described above.
bool HasPictureHeader(const void* data, int64_t size);

}  // namespace sdb
