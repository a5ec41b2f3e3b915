// TSDBOwnPagesTableData: what the tables of the "MEMORY" and "TEMP" databases share.  Such a
// table keeps its index pages in a page manager of its own, takes no part in transactions
// (page changes are applied at once, inside a transaction too), uses the B-tree record index
// and copies the definitions it is created with.  The subclasses add the record store and
// the large values.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

class TSDBOwnPagesTableData : public TSDBTableData {
 public:
  // Owns `pages` (may be null until the table is created); PageManager points at it.
  TSDBOwnPagesTableData(TSDBDatabaseData* database, std::unique_ptr<TSDBPageManager> pages);

  // New field / index / constraint managers, then the base.
  void SetFieldDefs(TSDBFieldDefs& defs) override;
  void SetIndexDefs(TSDBIndexDefs& defs) override;
  void SetConstraintDefs(TSDBConstraintDefs& defs) override;
  // Applies the session's page changes, inside a transaction too.
  void ApplyChanges(int32_t session_id, bool in_transaction) override;
  // The base check (Err::kDeleteTableInUse); then, unless `closing` while cursors still have
  // it open, frees this object by taking it out of its database object's Tables (a table that
  // is not listed there stays with its owner).  The caller must not touch a freed object again.
  void DeleteTable(TSDBCursor* cursor, bool closing) override;
  // TableName := the cursor's, then the base.
  void OpenTable(TSDBCursor* cursor) override;
  // The base, then the page changes applied.
  void AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TSDBCursor* cursor) override;
  // The B-tree record index.
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override;

 protected:
  // Gives back the pages the indexes keep for inserts, then applies the page changes of
  // `session_id` when the page manager holds any.
  void Apply(int32_t session_id);
  // Copies the definitions (absent index / constraint lists stay empty), sets them, creates
  // the record manager and sizes the cursor's buffers.  REQUIRES: `field_defs` not null.
  void SetDefinitions(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                      const TSDBIndexDefs* index_defs, const TSDBConstraintDefs* constraint_defs);
  // `stream` as the local large-field stream it must be, with its compressed and underlying
  // streams; raises `code` (its catalogue text) for anything else.
  static TSDBLocalBLOBStream& LocalBlobStreamOf(TSDBStream* stream, CataloguedErr code);
  // The stream handed to `cursor` for large field `field_no`: it compresses into (and reads
  // from) `underlying`, which holds the value `descriptor` describes unless `is_new`.
  static std::unique_ptr<TSDBStream> MakeLocalBlobStream(std::unique_ptr<TStream> underlying,
                                                         bool is_new,
                                                         const TSDBBLOBDescriptor& descriptor,
                                                         TSDBCursor* cursor, TSDBBlobOpenMode mode,
                                                         int32_t field_no);
  // Every stored large value of these engines starts with this head (little-endian):
  //   offset 0  4  block count of the compressed BLOB stream (low 32 bits, signed)
  //   offset 4  8  uncompressed size
  static constexpr int32_t kBlobHeadSize = 12;
  // Writes the head of the value `compressed` holds now.
  static void StoreBlobHead(uint8_t* head, const TSDBCompressedBLOBStream& compressed);
  // Block count and uncompressed size of a stored head, into `descriptor`.
  static void LoadBlobHead(const uint8_t* head, TSDBBLOBDescriptor& descriptor);
  // Inserts the keys of the record the cursor's insert just stored (RecordBuffer, RecordID).
  // When an index raises, the record must not stay (storage order would find it, that index
  // never): the keys already inserted go again (TSDBBaseIndexManager::TakeBackInsertedKeys),
  // `take_back` removes the record, the session's page changes are applied, and the index's
  // error goes on (errors of the apply are swallowed).
  // A template so that the call (one per inserted row) makes no function object.
  template <class TakeBack>
  void InsertKeysOrTakeBack(TSDBCursor* cursor, int32_t session_id, TakeBack&& take_back) {
    try {
      IndexManager->InsertKeys(cursor);
    } catch (...) {
      IndexManager->TakeBackInsertedKeys(cursor);
      take_back();
      ApplyIgnoringErrors(session_id);
      throw;
    }
  }
  // Apply(session_id), its errors swallowed.
  void ApplyIgnoringErrors(int32_t session_id);
  // For the subclass's destructor, under the database object's lock: applies the remaining
  // page changes of sessions 0 and -2 (every session of these databases is 0; -2 is the
  // engine's own work) and frees the managers, then the page manager, with every record,
  // index and page in them (nothing is emptied or dropped first).  Never raises.
  void TearDown();

  std::unique_ptr<TSDBPageManager> pages_;  // the table's own index pages
};

}  // namespace sdb
