#include "engine/storage/memtemp/own_pages_table_data.h"

#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/memtemp/btree_index_factory.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

TSDBOwnPagesTableData::TSDBOwnPagesTableData(TSDBDatabaseData* database,
                                             std::unique_ptr<TSDBPageManager> pages)
    : TSDBTableData(database), pages_(std::move(pages)) {
  if (pages_) pages_->UseOwnerLock(CriticalSection());
  PageManager = pages_.get();
}

void TSDBOwnPagesTableData::TearDown() {
  // The records, the index pages and any stored large values all go with the managers and
  // the page manager below: emptying the table and dropping its indexes one by one first
  // (opening each index object to drop it, making a new large-value stream to replace the
  // old) only to free the result would be work for nothing.
  for (const int32_t session_id : {0, -2}) {
    DropFailure([&] { Apply(session_id); });
  }
  // Index objects go before the pages they were opened on.
  IndexManager.reset();
  ConstraintManager.reset();
  FieldManager.reset();
  RecordManager.reset();
  DefinitionsChanged();
  PageManager = nullptr;
  pages_.reset();
}

void TSDBOwnPagesTableData::Apply(int32_t session_id) {
  // A page an index keeps for its inserts would stop the apply.
  if (IndexManager) IndexManager->ReleaseKeptPages();
  if (pages_ && pages_->SessionEntry(session_id) != nullptr) pages_->ApplyChanges(session_id);
}

void TSDBOwnPagesTableData::SetFieldDefs(TSDBFieldDefs& defs) {
  FieldManager = std::make_unique<TSDBBaseFieldManager>(this);
  TSDBTableData::SetFieldDefs(defs);
}

void TSDBOwnPagesTableData::SetIndexDefs(TSDBIndexDefs& defs) {
  IndexManager.reset();
  IndexManager = std::make_unique<TSDBBaseIndexManager>(this, pages_.get());
  IndexManager->PageManager = pages_.get();
  TSDBTableData::SetIndexDefs(defs);
}

void TSDBOwnPagesTableData::SetConstraintDefs(TSDBConstraintDefs& defs) {
  ConstraintManager = std::make_unique<TSDBBaseConstraintManager>(this);
  TSDBTableData::SetConstraintDefs(defs);
}

void TSDBOwnPagesTableData::ApplyChanges(int32_t session_id, bool /*in_transaction*/) {
  platform::CriticalSectionGuard lock(CriticalSection());
  Apply(session_id);
}

void TSDBOwnPagesTableData::SetDefinitions(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                                           const TSDBIndexDefs* index_defs,
                                           const TSDBConstraintDefs* constraint_defs) {
  SetDefinitionCopies(*field_defs, index_defs, constraint_defs);
  if (cursor != nullptr) InitCursorRecordSizes(cursor);
}

void TSDBOwnPagesTableData::DeleteTable(TSDBCursor* cursor, bool closing) {
  TSDBTableData::DeleteTable(cursor, closing);
  if (closing && !Cursors.empty()) return;
  // The last generated values the deleting session keeps for the table's fields go with the
  // table: ids are never given twice in a process, so nothing could find them again, and a
  // window that makes and drops its working table at every opening would grow the list (and
  // every insert's search of it) for as long as the program runs.
  if (cursor != nullptr && cursor->Session != nullptr && FieldManager) {
    std::vector<int32_t> ids;
    const TSDBFieldDefs& fields = FieldManager->FieldDefs;
    for (int32_t i = 0; i < fields.GetCount(); ++i)
      if (fields.GetItem(i)->ObjectID != -1) ids.push_back(fields.GetItem(i)->ObjectID);
    if (!ids.empty()) cursor->Session->ForgetNamedObjects(ids);
  }
  // The database object's list owns this object: taken out of it, the object goes with
  // `self`, as the last thing this call does.
  std::unique_ptr<TSDBTableData> self =
      Database != nullptr ? Database->RemoveTableData(this) : nullptr;
}

void TSDBOwnPagesTableData::OpenTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TableName = cursor->TableName;
  TSDBTableData::OpenTable(cursor);
}

void TSDBOwnPagesTableData::AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  try {
    TSDBTableData::AddIndex(index_def, cursor);
  } catch (...) {
    // An index refused after it was built has been dropped again: that is applied too.
    Apply(SessionIDOf(cursor));
    throw;
  }
  Apply(SessionIDOf(cursor));
}

void TSDBOwnPagesTableData::DeleteIndex(int32_t index_id, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBTableData::DeleteIndex(index_id, cursor);
  Apply(SessionIDOf(cursor));
}

TSDBLocalBLOBStream& TSDBOwnPagesTableData::LocalBlobStreamOf(TSDBStream* stream,
                                                              CataloguedErr code) {
  auto* local = dynamic_cast<TSDBLocalBLOBStream*>(stream);
  if (local == nullptr || local->CompressedStream() == nullptr ||
      local->UnderlyingStream() == nullptr)
    SdbRaise(code);
  return *local;
}

std::unique_ptr<TSDBStream> TSDBOwnPagesTableData::MakeLocalBlobStream(
    std::unique_ptr<TStream> underlying, bool is_new, const TSDBBLOBDescriptor& descriptor,
    TSDBCursor* cursor, TSDBBlobOpenMode mode, int32_t field_no) {
  auto compressed =
      std::make_unique<TSDBCompressedBLOBStream>(*underlying, false, is_new, descriptor);
  return std::make_unique<TSDBLocalBLOBStream>(std::move(compressed), std::move(underlying),
                                               cursor, mode, field_no);
}

void TSDBOwnPagesTableData::StoreBlobHead(uint8_t* head,
                                          const TSDBCompressedBLOBStream& compressed) {
  StoreLE<int32_t>(head, static_cast<int32_t>(compressed.BlockCount()));
  StoreLE<int64_t>(head + 4, compressed.UncompressedSize());
}

void TSDBOwnPagesTableData::LoadBlobHead(const uint8_t* head, TSDBBLOBDescriptor& descriptor) {
  descriptor.BlockCount = LoadLE<int32_t>(head);
  descriptor.UncompressedSize = LoadLE<int64_t>(head + 4);
}

void TSDBOwnPagesTableData::ApplyIgnoringErrors(int32_t session_id) {
  DropFailure([&] { Apply(session_id); });
}

std::unique_ptr<TSDBIndex> TSDBOwnPagesTableData::CreateIndexObject(
    TSDBBaseIndexManager* manager) {
  return CreateBTreeRecordIndex(manager);
}

}  // namespace sdb
