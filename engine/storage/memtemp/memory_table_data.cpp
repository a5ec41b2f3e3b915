/*
 * Implements a table held wholly in memory, where rows sit in numbered slots and large values sit
 * in blobs_, reached by an id stored in the row. A value goes from a stream through WriteBLOB into
 * blobs_ as pending; InsertRecord and UpdateRecord then hand it to the row through SettlePending,
 * and CreateBLOBStream finds it again by id. The definitions must be set first, since they create
 * the field, index and record managers the row operations use. Insert, update and delete work
 * under one critical section and finish a successful call with Apply, so that no page change stays
 * open.
 */
#include "engine/storage/memtemp/memory_table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/temporary_stream.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

TSDBMemoryTableData::TSDBMemoryTableData(TSDBDatabaseData* database, int32_t growth_step)
    : TSDBOwnPagesTableData(database, std::make_unique<TSDBMemoryPageManager>()),
      growth_step_(growth_step) {
  // CreateBLOBStream passes this flag to each temporary stream it makes.
  DisableTempFiles = true;
}

TSDBMemoryTableData::~TSDBMemoryTableData() {
  // The guard is local to this body, so the lock is released before the base class destructors
  // run.
  platform::CriticalSectionGuard lock(CriticalSection());
  TearDown();
  // Cursor pointers in blobs_ and pending_ serve as keys and are compared, never dereferenced, so
  // clearing them is correct even if a cursor has already gone.
  blobs_.clear();
  pending_.clear();
}

// --- Definitions ---------------------------------------------------------------------------------

void TSDBMemoryTableData::CreateRecordManager() {
  // Releasing the old manager first means the old and new record stores never occupy memory
  // together. The record size comes from the field definitions, so these must be in place before
  // this call.
  RecordManager.reset();
  RecordManager = std::make_unique<TSDBMemoryRecordManager>(GetRecordSize(), growth_step_);
}

void TSDBMemoryTableData::SetConstraintDefs(TSDBConstraintDefs& defs) {
  // Checked before the base call because that call replaces ConstraintManager; a refused type
  // leaves the present manager as it was.
  defs.CheckTypes(Err::kMemoryConstraintType);
  TSDBOwnPagesTableData::SetConstraintDefs(defs);
}

void TSDBMemoryTableData::CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                                      const TSDBIndexDefs* index_defs,
                                      const TSDBConstraintDefs* constraint_defs) {
  // SetDefinitions dereferences field_defs without a check of its own, so null has to be stopped
  // here.
  if (field_defs == nullptr || field_defs->GetCount() == 0) SdbRaise(Err::kMemoryCreateNoFields);
  if (cursor != nullptr) TableName = cursor->TableName;
  SetDefinitions(cursor, field_defs, index_defs, constraint_defs);
  // The record manager was made anew with the definitions: the indexes start empty.
  IndexManager->CreateAllIndexes(cursor);
  Apply(SessionIDOf(cursor));
}

void TSDBMemoryTableData::EmptyTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBTableData::EmptyTable(cursor);
  // Every stored value goes with its record; values still pending stay with their writers.
  for (auto it = blobs_.begin(); it != blobs_.end();) {
    // next_blob_id_ is not reset when the table is emptied, so a buffer still holding an erased id
    // cannot meet a newer value under the same number.
    if (it->second.writer == nullptr)
      it = blobs_.erase(it);
    else
      ++it;
  }
  if (RecordManager) RecordManager->DeleteAllRecords(SessionIDOf(cursor));
  // Session -2 is the engine's own work; its page changes are applied apart from those of the
  // cursor's session, because Apply handles one session per call.
  Apply(-2);
  Apply(SessionIDOf(cursor));
}

void TSDBMemoryTableData::CloseTable(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBTableData::CloseTable(cursor);
  // pending_ is keyed by the cursor's address. An entry left behind could be taken for that of a
  // later cursor allocated at the same address.
  FreePendingOf(cursor);
}

// --- Record numbers ------------------------------------------------------------------------------

int64_t TSDBMemoryTableData::GetRecordNoBound(int32_t /*session_id*/) {
  const TSDBMemoryRecordManager* records = Records();
  if (records == nullptr || records->RecordCount() == 0) return 0;
  // Widened to 64 bits before the addition, so the highest 32-bit slot cannot overflow. The bound
  // follows the highest slot, not the number of records: with slot 7 highest it is 8, even if
  // fewer than 8 records are stored.
  return int64_t{records->HighestID()} + 1;
}

int64_t TSDBMemoryTableData::RecordIDToRecordNo(const TSDBRecordID& record_id) {
  return record_id.PageNo;
}

void TSDBMemoryTableData::RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) {
  // Narrows to 32 bits, so record_no must be a slot number, that is, below GetRecordNoBound. The
  // slot travels in PageNo, and RecordNo is kept at 0 throughout this class.
  record_id.PageNo = static_cast<int32_t>(record_no);
  record_id.RecordNo = 0;
}

void TSDBMemoryTableData::SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemorySetRecNoNoManager);
  if (rec_no < 1) return;  // (rec_no - 1 must not overflow)
  // Callers count from 1 and the record manager from 0: rec_no 3 asks for position 2. An answer of
  // -1 means no such record, and the cursor then stays put.
  const int32_t id = Records()->PhysicalRecNoToID(rec_no - 1);
  if (id == -1) return;
  cursor->RecordID.PageNo = id;
  cursor->RecordID.RecordNo = 0;
}

int64_t TSDBMemoryTableData::GetPhysicalRecNo(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemoryGetRecNoNoManager);
  return Records()->IDToPhysicalRecNo(cursor->RecordID.PageNo);
}

int64_t TSDBMemoryTableData::GetStoredRecordCount(TSDBCursor* /*cursor*/) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemoryRecordCountNoManager);
  return RecordManager->RecordCount();
}

int64_t TSDBMemoryTableData::GetLastAutoincValue(int32_t field_no, TSDBBaseSession* session) {
  if (!FieldManager) return 0;
  return FieldManager->GetLastAutoincValue(session, field_no);
}

// --- Large values --------------------------------------------------------------------------------

bool TSDBMemoryTableData::HasBlobs() const { return FieldManager && FieldManager->HasBlobFields(); }

uint64_t TSDBMemoryTableData::BlobIDOf(const uint8_t* record, int32_t field_no) const {
  // The null flag decides before the bytes are read, so whatever a NULL field's bytes contain is
  // never taken for an id.
  if (GetFieldNullFlag(record, field_no)) return 0;
  return LoadLE<uint64_t>(record + FieldManager->FieldDefs.GetItem(field_no)->BufferOffset);
}

void TSDBMemoryTableData::SetBlobID(uint8_t* record, int32_t field_no, uint64_t id) const {
  // Id and null flag are written together so they cannot disagree. Ids start at 1, which leaves 0
  // free to mean NULL.
  StoreLE<uint64_t>(record + FieldManager->FieldDefs.GetItem(field_no)->BufferOffset, id);
  SetFieldNullFlag(record, field_no, id == 0);
}

void TSDBMemoryTableData::CollectBlobIDs(const uint8_t* record, std::vector<uint64_t>& ids) const {
  // Cleared ahead of the early return, so a reused vector never keeps ids of an earlier record.
  ids.clear();
  if (record == nullptr || !HasBlobs()) return;
  const TSDBFieldDefs& fields = FieldManager->FieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (!IsBlobBaseType(fields.GetItem(i)->BaseType)) continue;
    const uint64_t id = BlobIDOf(record, i);
    if (id != 0) ids.push_back(id);
  }
}

void TSDBMemoryTableData::FreeValue(uint64_t id) { blobs_.erase(id); }

void TSDBMemoryTableData::FreeStoredValues(const std::vector<uint64_t>& ids) {
  for (const uint64_t id : ids) {
    auto it = blobs_.find(id);
    // A value that still has a writer belongs to that cursor's edit and is skipped, as is an id
    // that is no longer in the store.
    if (it != blobs_.end() && it->second.writer == nullptr) blobs_.erase(it);
  }
}

void TSDBMemoryTableData::FreePendingOf(TSDBCursor* cursor) {
  auto it = pending_.find(cursor);
  if (it == pending_.end()) return;
  for (const uint64_t id : it->second) {
    auto value = blobs_.find(id);
    if (value != blobs_.end() && value->second.writer == cursor) blobs_.erase(value);
  }
  pending_.erase(it);
}

// Decides the fate of everything the cursor has written since its last post. If a cancelled edit
// left value 5 and the current edit wrote 6, the list is {5, 6} and the record holds 6: value 5 is
// erased, while 6 loses its writer and becomes stored. Call it only after the record manager has
// accepted the record, since from then on the value counts as the record's.
void TSDBMemoryTableData::SettlePending(TSDBCursor* cursor, const uint8_t* record) {
  auto it = pending_.find(cursor);
  if (it == pending_.end()) return;
  std::vector<uint64_t> kept;
  CollectBlobIDs(record, kept);
  for (const uint64_t id : it->second) {
    auto value = blobs_.find(id);
    if (value == blobs_.end() || value->second.writer != cursor) continue;
    if (std::find(kept.begin(), kept.end(), id) != kept.end())
      value->second.writer = nullptr;  // now the stored record's
    else
      blobs_.erase(value);  // written, then replaced or abandoned
  }
  pending_.erase(it);
}

void TSDBMemoryTableData::WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBLocalBLOBStream& local = LocalBlobStreamOf(stream, Err::kMemoryBlobNilPointer);
  // An unmodified stream leaves the field alone, so opening a value just to read it gives it no
  // new id.
  if (!local.Modified()) return;
  if (cursor == nullptr || cursor->RecordBuffer == nullptr) SdbRaise(Err::kMemoryNoRecordBuffer);
  uint8_t* buffer = cursor->RecordBuffer;
  // The present value: a pending one (written earlier in this edit) is nobody else's and goes;
  // a stored one stays until the record is saved without it.
  FreeBLOB(buffer, field_no);
  TSDBCompressedBLOBStream& compressed = *local.CompressedStream();
  if (compressed.UncompressedSize() == 0) {
    SetBlobID(buffer, field_no, 0);
    return;
  }
  TStream& underlying = *local.UnderlyingStream();
  const int64_t length = underlying.Size();
  // The limit leaves room for the 12-byte header: up to 2147483635 bytes, the sum and the casts
  // below stay within int32_t. A length of 100 gives a block of 112 with the data from offset 12.
  if (length < 0 || length > INT32_MAX - kBlobHeaderSize)
    SdbRaiseFmt(Err::kMemoryBlobReadShort,
                "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                "Bytes Read = %d",
                {0, length, length, 0});
  // The block is filled in a local variable and enters blobs_ only when complete, so a short read
  // leaves no partial value in the store.
  BlobValue value;
  value.block = MemBlock(static_cast<int32_t>(length) + kBlobHeaderSize);
  uint8_t* data = value.block.data();
  StoreBlobHead(data, compressed);
  // Writing may have left the stream at any position, and the whole content is wanted.
  underlying.SetPosition(0);
  int32_t read = 0;
  // One Read may return less than asked. For length 100, reads of 60 and 40 land at offsets 12 and
  // 72 of the block; a result of 0 or less ends the loop, so a stalled stream cannot hold it
  // forever.
  while (read < length) {
    const int32_t n = underlying.Read(data + kBlobHeaderSize + read,
                                      static_cast<int32_t>(length) - read);
    if (n <= 0) break;
    read += n;
  }
  if (read != length)
    SdbRaiseFmt(Err::kMemoryBlobReadShort,
                "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                "Bytes Read = %d",
                {0, length, length, read});
  const uint64_t id = next_blob_id_++;
  // The writer marks the value as pending, and the id goes into that cursor's list as well;
  // SettlePending, FreePendingOf and FreeBLOB rely on the two agreeing.
  value.writer = cursor;
  blobs_.emplace(id, std::move(value));
  pending_[cursor].push_back(id);
  SetBlobID(buffer, field_no, id);
}

void TSDBMemoryTableData::FreeBLOB(uint8_t* buffer, int32_t field_no) {
  if (buffer == nullptr || !HasBlobs()) return;
  if (GetFieldNullFlag(buffer, field_no)) return;
  const uint64_t id = BlobIDOf(buffer, field_no);
  if (id == 0) SdbRaise(Err::kMemoryFreeBlobNilPointer);
  auto it = blobs_.find(id);
  // Only the buffer is passed in, so the owning cursor is found through the value's writer. The id
  // leaves that cursor's list along with the value. A stored value is not touched here;
  // UpdateRecord frees it once the record is saved without it.
  if (it != blobs_.end() && it->second.writer != nullptr) {
    auto list = pending_.find(it->second.writer);
    if (list != pending_.end()) std::erase(list->second, id);
    blobs_.erase(it);
  }
  SetBlobID(buffer, field_no, 0);
}

std::unique_ptr<TSDBStream> TSDBMemoryTableData::CreateBLOBStream(TSDBCursor* cursor,
                                                                  bool /*new_record*/,
                                                                  int32_t field_no,
                                                                  TSDBBlobOpenMode mode) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBBLOBDescriptor descriptor = TSDBBLOBDescriptor::ForField(
      *FieldManager->FieldDefs.GetItem(field_no), Err::kBlobBlockSizeZero);
  auto underlying = std::make_unique<TSDBTemporaryStream>(DisableTempFiles);
  const uint8_t* buffer = cursor != nullptr ? cursor->RecordBuffer : nullptr;
  const bool is_new =
      mode == TSDBBlobOpenMode::kWrite || buffer == nullptr || GetFieldNullFlag(buffer, field_no);
  if (!is_new) {
    auto it = blobs_.find(BlobIDOf(buffer, field_no));
    // Reached when the buffer was read before another cursor deleted or replaced the value: the id
    // no longer finds anything.
    if (it == blobs_.end()) SdbRaise(Err::kMemoryBlobNilPointer);
    const uint8_t* data = it->second.block.data();
    // The payload is the block without its header, so a block of 112 bytes yields 100.
    const int32_t length = it->second.block.size() - kBlobHeaderSize;
    LoadBlobHead(data, descriptor);
    underlying->WriteBuffer(data + kBlobHeaderSize, length);
    // Writing moved the position to the end; the reader has to start at the first compressed byte.
    underlying->SetPosition(0);
  }
  return MakeLocalBlobStream(std::move(underlying), is_new, descriptor, cursor, mode, field_no);
}

// --- Insert, update, delete ----------------------------------------------------------------------

bool TSDBMemoryTableData::InsertRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemoryInsertNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kMemoryInsertNoBuffer);
  const int32_t session_id = SessionIDOf(cursor);
  if (!RecordManager->InsertRecord(session_id, cursor->RecordBuffer, cursor->RecordID))
    return false;
  cursor->RecordID.RecordNo = 0;
  // The record goes in first because its keys need the RecordID it was given. If an index refuses
  // a key, the exception leaves before SettlePending, so the values stay pending and the buffer
  // can be corrected and posted again.
  InsertKeysOrTakeBack(cursor, session_id,
                       [&] { RecordManager->DeleteRecord(session_id, cursor->RecordID); });
  AfterRecordChange(cursor);
  SettlePending(cursor, cursor->RecordBuffer);
  cursor->BOF = false;
  cursor->EOF_ = false;
  Apply(session_id);
  return true;
}

bool TSDBMemoryTableData::UpdateRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemoryUpdateNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kMemoryNoRecordBuffer);
  const int32_t session_id = SessionIDOf(cursor);
  // A record another cursor deleted meanwhile is not brought back (its slot, its keys and its
  // values are gone).
  const uint8_t* stored = Records()->RecordAt(cursor->RecordID.PageNo);
  if (stored == nullptr) return false;
  std::vector<uint64_t> old_ids;
  // The old ids must be read now, as the record manager's update replaces the stored bytes they
  // come from.
  CollectBlobIDs(stored, old_ids);
  // Runs before the record is stored, so an exception from an index leaves the stored record and
  // its values as they were.
  IndexManager->UpdateKeys(cursor);
  if (!RecordManager->UpdateRecord(session_id, cursor->RecordBuffer, cursor->RecordID))
    return false;
  // Only now is the replaced value unreachable from the stored record.
  std::vector<uint64_t> new_ids;
  CollectBlobIDs(cursor->RecordBuffer, new_ids);
  SettlePending(cursor, cursor->RecordBuffer);
  // Fields that were not edited still carry their old id, and freeing those would destroy live
  // values. With old ids {3, 4} and new ids {3, 9}, only 4 remains to be freed.
  std::erase_if(old_ids, [&](uint64_t id) {
    return std::find(new_ids.begin(), new_ids.end(), id) != new_ids.end();
  });
  FreeStoredValues(old_ids);
  AfterRecordChange(cursor);
  Apply(session_id);
  return true;
}

bool TSDBMemoryTableData::DeleteRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kMemoryDeleteNilPointer);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kMemoryDeleteNilPointer);
  const int32_t session_id = SessionIDOf(cursor);
  cursor->RecordID.RecordNo = 0;
  // A copy, because the search for a neighbour below moves the cursor's own RecordID.
  const TSDBRecordID record_id = cursor->RecordID;
  // Another cursor may have deleted the record already: refuse before anything is freed.
  const uint8_t* stored = Records()->RecordAt(record_id.PageNo);
  if (stored == nullptr) return false;
  std::vector<uint64_t> values;
  // Read from the stored record rather than the cursor's buffer, which may already hold edited
  // fields with other ids. It must happen before the delete removes those bytes.
  CollectBlobIDs(stored, values);

  // The neighbour the cursor moves to: the next record in its order, else the prior one.
  bool has_neighbour = false;
  TSDBRecordID neighbour;
  {
    uint8_t* saved_buffer = cursor->RecordBuffer;
    // GetRecord loads what it finds into RecordBuffer. The scratch buffer keeps the record being
    // deleted intact for the index and null-field steps that follow.
    uint8_t* scratch = cursor->AllocRecordBuffer();
    void* bookmark = cursor->GetBookmark();
    cursor->RecordBuffer = scratch;
    try {
      if (GetRecord(cursor, grmNext) == grrRecord) {
        has_neighbour = true;
        neighbour = cursor->RecordID;
      } else {
        // The failed step forward may have moved the cursor, so it returns to the record before
        // looking backwards.
        cursor->SetBookmark(bookmark);
        if (GetRecord(cursor, grmPrior) == grrRecord) {
          has_neighbour = true;
          neighbour = cursor->RecordID;
        }
      }
    } catch (...) {
      // Undoes the swap and frees both allocations before the error goes on. Nothing has been
      // deleted yet, so the table is unchanged.
      cursor->SetBookmark(bookmark);
      cursor->RecordBuffer = saved_buffer;
      cursor->FreeBookmark(bookmark);
      cursor->FreeRecordBuffer(scratch);
      throw;
    }
    // Back on the record to delete, since DeleteKeys works from the cursor.
    cursor->SetBookmark(bookmark);
    cursor->RecordBuffer = saved_buffer;
    cursor->FreeBookmark(bookmark);
    cursor->FreeRecordBuffer(scratch);
  }

  // Has to be asked before the keys and the record go; the answer is handed to AfterRecordDelete
  // once they have.
  const bool stamp_was_current = BeforeRecordDelete(cursor);
  IndexManager->DeleteKeys(cursor);
  if (!RecordManager->DeleteRecord(session_id, record_id)) return false;
  FreeStoredValues(values);
  // The cursor's copy of the record names values that are gone.
  if (HasBlobs()) {
    // Only ids that were just freed are cleared. If the record held 4 and the buffer holds 4 in
    // one field and a pending 9 in another, 4 becomes NULL and 9 stays.
    const TSDBFieldDefs& fields = FieldManager->FieldDefs;
    for (int32_t i = 0; i < fields.GetCount(); ++i)
      if (IsBlobBaseType(fields.GetItem(i)->BaseType) &&
          !GetFieldNullFlag(cursor->RecordBuffer, i) &&
          std::find(values.begin(), values.end(), BlobIDOf(cursor->RecordBuffer, i)) !=
              values.end())
        SetBlobID(cursor->RecordBuffer, i, 0);
  }
  AfterRecordDelete(cursor, stamp_was_current);
  if (has_neighbour) {
    cursor->BOF = false;
    cursor->EOF_ = false;
    // Only the position changes: RecordBuffer still holds the deleted record's fields until the
    // caller reads the neighbour.
    cursor->RecordID = neighbour;
  } else {
    cursor->BOF = true;
    cursor->EOF_ = false;
  }
  Apply(session_id);
  return true;
}

}  // namespace sdb
