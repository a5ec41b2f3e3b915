// TSDBTemporaryTableData: a table of the "TEMP" database: written once, read many times.
// Records live in a TSDBTemporaryRecordManager and index pages in the table's own
// TSDBTemporaryPageManager; both stay in memory up to a limit fixed when the table is created
// and spill to private temporary files beyond it, unless DisableTempFiles (copied from the
// creating cursor) keeps everything in memory.  Records are appended only: update and delete
// answer false.
//
// Large values are appended to one stream per table (a memory stream when in memory only,
// else a temporary stream that may move into a private file) as
//   offset 0   4  block count of the compressed BLOB stream (low 32 bits)
//   offset 4   8  uncompressed size
//   offset 12  8  stored length L
//   offset 20  L  the compressed block sequence
// and the field holds, in its first 8 bytes, the stream offset of that header (null bit 0).
// Replaced values stay in the stream unused until the table is emptied; nothing is ever freed
// one by one, so no stale reference can reach freed memory.
//
// Temporary files hold table data unencrypted even for an encrypted database; they are
// private (mode 0600) and removed from their folder at once.
//
// Transactions: temporary tables take no part in them; page changes are applied at once also
// inside a transaction, so freeing the table never meets uncommitted pages.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/memtemp/own_pages_table_data.h"
#include "engine/storage/memtemp/temporary_record_manager.h"
#include "engine/storage/pages/temporary_page_manager.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBTemporaryTableData : public TSDBOwnPagesTableData {
 public:
  static constexpr int32_t kBlobHeaderSize = kBlobHeadSize + 8;  // and the stored length

  TSDBTemporaryTableData(TSDBDatabaseData* database, int32_t growth_step,
                         int32_t write_buffer_size);
  // Empties the table, drops every index, applies the remaining page changes and frees the
  // page manager (its file goes with it) and the large-value stream.  Never raises.
  ~TSDBTemporaryTableData() override;

  // Definitions, ApplyChanges, DeleteTable, OpenTable, AddIndex, DeleteIndex and the index
  // object: as the shared base.
  void CreateRecordManager() override;
  // Err::kTempCreateNoFields without fields.
  void CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                   const TSDBIndexDefs* index_defs,
                   const TSDBConstraintDefs* constraint_defs) override;
  void EmptyTable(TSDBCursor* cursor) override;
  int64_t GetRecordNoBound(int32_t session_id) override;
  int64_t RecordIDToRecordNo(const TSDBRecordID& record_id) override;
  void RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) override;
  // Raises Err::kTempBlobWriteNilPointer without a large-value stream (or for a stream that is not
  // a local large-field stream), Err::kTempBlobSeekEnd when its end cannot be reached,
  // Err::kTempBlobWrite on a short write.  An empty value only sets the null bit.
  void WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) override;
  // Raises Err::kTempBlobOpenNoStream without a large-value stream, Err::kTempBlobSeek /
  // Err::kTempBlobRead when the value cannot be reached or read.
  std::unique_ptr<TSDBStream> CreateBLOBStream(TSDBCursor* cursor, bool new_record,
                                               int32_t field_no, TSDBBlobOpenMode mode) override;
  // Err::kTempInsertNoManager / Err::kTempNoRecordBuffer without a record manager / record buffer.
  bool InsertRecord(TSDBCursor* cursor) override;
  bool DeleteRecord(TSDBCursor*) override { return false; }
  bool UpdateRecord(TSDBCursor*) override { return false; }
  // Err::kTempSetRecNoNoManager / kTempGetRecNoNoManager / kTempRecordCountNoManager without a
  // record manager.
  void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) override;
  int64_t GetPhysicalRecNo(TSDBCursor* cursor) override;
  int64_t GetStoredRecordCount(TSDBCursor* cursor) override;

  // A run of inserts by one writer that nothing else reads until it ends (a result being
  // filled): the index pages the inserts change are applied when the run ends, or once a
  // session's changed pages reach kInsertRunPages, instead of after every record, so that
  // rows coming in their index's order change the last leaf in place; the indexes keep that
  // leaf obtained from one insert to the next (TSDBIndex::KeepInsertPages) and give it back
  // before any apply.  Whatever the run ends with (normally or by an error), the table holds
  // the records and keys posted in it, as applying after each would have left them.  Runs
  // nest; EndInsertRun applies the session's changes when the outermost run ends and raises
  // what the apply raises (the run is over then all the same).
  void BeginInsertRun();
  void EndInsertRun(int32_t session_id);
  static constexpr int32_t kInsertRunPages = 64;

  TSDBTemporaryPageManager* Pages() const {
    return static_cast<TSDBTemporaryPageManager*>(pages_.get());
  }
  TSDBTemporaryRecordManager* Records() const {
    return static_cast<TSDBTemporaryRecordManager*>(RecordManager.get());
  }
  TSDBStream* BlobStream() const { return blob_stream_.get(); }

 private:
  void NewBlobStream();

  std::unique_ptr<TSDBStream> blob_stream_;  // only when the table has large fields
  int32_t growth_step_;
  int32_t write_buffer_size_;
  int32_t insert_runs_ = 0;  // open BeginInsertRun calls
};

}  // namespace sdb
