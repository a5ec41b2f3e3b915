// TSDBMemoryTableData: a table of the "MEMORY" database.  Records live in a
// TSDBMemoryRecordManager, index pages in the table's own TSDBMemoryPageManager, and large
// values (BLOB, MEMO, WIDEMEMO) in memory blocks of the engine's memory manager.  Nothing ever
// touches a file (DisableTempFiles is set).
//
// Large values.  A value is one memory block laid out as
//   offset 0   4  block count of the compressed BLOB stream (low 32 bits, signed)
//   offset 4   8  uncompressed size
//   offset 12  .. the compressed block sequence as the compressed BLOB stream wrote it
// The field's 10 bytes in a record hold, in their first 8, the value's id in the table's value
// store (never reused), and the field's null bit is 0; a NULL field carries no value.  Ids
// rather than raw addresses make a stale reference (a buffer read before another cursor
// deleted the record) harmless: it names no value, it can never reach freed memory.
//
// A value written by WriteBLOB is pending (owned by the writing cursor) until the record that
// holds it is stored: then it belongs to the record, and the value it replaced is freed, only
// then.  Cancelling an edit therefore leaves the stored record and its values untouched; the
// cursor's leftover pending values are freed by its next post, by FreeBLOB, or when it closes
// the table.  Deleting frees a record's values only after the record is gone, so a second
// delete of the same record (another cursor) is refused before anything is freed.
//
// Transactions: memory tables take no part in them (records and pages change in place), so
// page changes are applied at once also inside a transaction; nothing is left pending that a
// commit, a rollback or freeing the table would have to settle.
//
// Locking: insert, update, delete, large-value, index, count and physical-number operations
// take the database object's lock themselves; GetRecord expects the caller to hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/memtemp/own_pages_table_data.h"
#include "engine/storage/memtemp/memory_record_manager.h"
#include "engine/storage/pages/memory_page_manager.h"

namespace sdb {

class TSDBMemoryTableData : public TSDBOwnPagesTableData {
 public:
  static constexpr int32_t kBlobHeaderSize = kBlobHeadSize;

  // `database` is borrowed (may be null in tests).  Creates the table's page manager.
  TSDBMemoryTableData(TSDBDatabaseData* database, int32_t growth_step);
  // Empties the table (records and their values), drops every index, applies the remaining
  // page changes of every session and frees the page manager.  Never raises.
  ~TSDBMemoryTableData() override;

  // A new TSDBMemoryRecordManager (record size, growth step).
  void CreateRecordManager() override;
  // As the shared base, but raises Err::kMemoryConstraintType for a constraint type other
  // than NOT NULL, CHECK, PRIMARY KEY, UNIQUE.
  void SetConstraintDefs(TSDBConstraintDefs& defs) override;
  // Err::kMemoryCreateNoFields without fields; the definitions are copied (the caller's lists
  // are not changed).
  void CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                   const TSDBIndexDefs* index_defs,
                   const TSDBConstraintDefs* constraint_defs) override;
  // Autoinc counters reset, indexes emptied, every stored value freed, records dropped.
  void EmptyTable(TSDBCursor* cursor) override;
  // The base, and the cursor's pending values are freed.
  void CloseTable(TSDBCursor* cursor) override;
  // Record numbers are slot numbers; the bound is highest slot + 1.
  int64_t GetRecordNoBound(int32_t session_id) override;
  int64_t RecordIDToRecordNo(const TSDBRecordID& record_id) override;
  void RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) override;
  // Stores a modified TSDBLocalBLOBStream as the field's new value in the cursor's RecordBuffer
  // (an empty value as NULL); the value it replaces is kept while stored.  Raises
  // Err::kMemoryBlobNilPointer for another kind of stream, Err::kMemoryNoRecordBuffer without a
  // record buffer, Err::kMemoryBlobReadShort on a short read of the stream.
  void WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) override;
  // Sets the field's null bit; a pending value of the buffer is freed, a stored one is
  // left to its record.  Err::kMemoryFreeBlobNilPointer when a non-null field holds no id.
  void FreeBLOB(uint8_t* buffer, int32_t field_no) override;
  // A TSDBLocalBLOBStream on the field: empty in mode kWrite, without a record buffer or for a
  // NULL field, else the value.  Raises Err::kBlobBlockSizeZero for a field without block size,
  // Err::kMemoryBlobNilPointer when the field names no value.
  std::unique_ptr<TSDBStream> CreateBLOBStream(TSDBCursor* cursor, bool new_record,
                                               int32_t field_no, TSDBBlobOpenMode mode) override;
  // See the class comment; Err::kMemoryInsertNoManager / kMemoryInsertNoBuffer (insert),
  // kMemoryDeleteNilPointer (delete), kMemoryUpdateNoManager / kMemoryNoRecordBuffer (update)
  // without a record manager / record buffer.  Update and delete of a record that is no longer
  // stored answer false.  Delete leaves the cursor on the next
  // record, else the prior one, else at BOF.
  bool InsertRecord(TSDBCursor* cursor) override;
  bool DeleteRecord(TSDBCursor* cursor) override;
  bool UpdateRecord(TSDBCursor* cursor) override;
  // Err::kMemorySetRecNoNoManager / kMemoryGetRecNoNoManager /
  // kMemoryRecordCountNoManager without a record manager.
  // SetPhysicalRecNo leaves the cursor where it was for a number outside 1..count.
  void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) override;
  int64_t GetPhysicalRecNo(TSDBCursor* cursor) override;
  int64_t GetStoredRecordCount(TSDBCursor* cursor) override;
  // The field manager's value for the session.
  int64_t GetLastAutoincValue(int32_t field_no, TSDBBaseSession* session) override;

  TSDBMemoryPageManager& Pages() const {
    return static_cast<TSDBMemoryPageManager&>(*pages_);
  }
  TSDBMemoryRecordManager* Records() const {
    return static_cast<TSDBMemoryRecordManager*>(RecordManager.get());
  }
  // Values held by the table (stored and pending), for tests and diagnostics.
  size_t BlobValueCount() const { return blobs_.size(); }

 private:
  struct BlobValue {
    MemBlock block;               // header and stored bytes
    TSDBCursor* writer = nullptr;  // pending: the cursor that wrote it; null once stored
  };

  // The value id a non-null large field of `record` holds (0 when the field is NULL).
  uint64_t BlobIDOf(const uint8_t* record, int32_t field_no) const;
  void SetBlobID(uint8_t* record, int32_t field_no, uint64_t id) const;
  // Ids of every non-null large field of `record`.
  void CollectBlobIDs(const uint8_t* record, std::vector<uint64_t>& ids) const;
  // After `record` was stored for `cursor`: its values become stored; the cursor's other
  // pending values are freed.
  void SettlePending(TSDBCursor* cursor, const uint8_t* record);
  void FreeStoredValues(const std::vector<uint64_t>& ids);
  void FreePendingOf(TSDBCursor* cursor);
  void FreeValue(uint64_t id);
  bool HasBlobs() const;

  int32_t growth_step_;
  std::unordered_map<uint64_t, BlobValue> blobs_;
  std::unordered_map<TSDBCursor*, std::vector<uint64_t>> pending_;  // per writing cursor
  uint64_t next_blob_id_ = 1;
};

}  // namespace sdb
