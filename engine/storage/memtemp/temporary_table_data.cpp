/*
 * Keeps a table's records, index pages and BLOB values in separate stores, in memory alone when
 * DisableTempFiles is set. CreateTable has to come first, as it sets up the stores the other
 * methods use. WriteBLOB appends a value to the shared BLOB stream and puts its offset in the
 * cursor's record buffer; InsertRecord then copies that buffer into the record manager and adds
 * the index keys. Changes are applied after each insert, or in batches between BeginInsertRun and
 * EndInsertRun.
 */
#include "engine/storage/memtemp/temporary_table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/streams/temporary_stream.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

namespace {

// Copies `count` bytes from the position of `source` to the position of `dest`.
void CopyBytes(TStream& source, TStream& dest, int64_t count, Err read_code, Err write_code) {
  uint8_t chunk[16384];
  // A count of 40000 goes in pieces of 16384, 16384 and 7232 bytes; zero or less copies nothing.
  while (count > 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, sizeof chunk));
    ReadStreamChecked(chunk, n, source, read_code);
    WriteStreamChecked(chunk, n, dest, write_code);
    count -= n;
  }
}

}  // namespace

TSDBTemporaryTableData::TSDBTemporaryTableData(TSDBDatabaseData* database, int32_t growth_step,
                                               int32_t write_buffer_size)
    : TSDBOwnPagesTableData(database, nullptr),
      growth_step_(growth_step),
      write_buffer_size_(write_buffer_size) {}

TSDBTemporaryTableData::~TSDBTemporaryTableData() {
  platform::CriticalSectionGuard lock(CriticalSection());
  TearDown();
  blob_stream_.reset();
}

void TSDBTemporaryTableData::NewBlobStream() {
  // The old stream goes first; if making the new one raises, the pointer stays null and the BLOB
  // methods raise too.
  blob_stream_.reset();
  if (DisableTempFiles)
    blob_stream_ = std::make_unique<TSDBMemoryStream>();
  else
    blob_stream_ = std::make_unique<TSDBTemporaryStream>(false);
}

void TSDBTemporaryTableData::CreateRecordManager() {
  // The old manager gives back its blocks and closes its file before the new one measures free
  // memory for its limit.
  RecordManager.reset();
  RecordManager = std::make_unique<TSDBTemporaryRecordManager>(
      GetRecordSize(), DisableTempFiles, growth_step_, write_buffer_size_);
}

void TSDBTemporaryTableData::CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                                         const TSDBIndexDefs* index_defs,
                                         const TSDBConstraintDefs* constraint_defs) {
  if (field_defs == nullptr || field_defs->GetCount() == 0) SdbRaise(Err::kTempCreateNoFields);
  if (cursor != nullptr) {
    TableName = cursor->TableName;
    // Set before the page manager, BLOB stream and record manager are made, since each takes its
    // mode at creation; a null cursor leaves the former value in force.
    DisableTempFiles = cursor->DisableTempFiles;
  }
  // Index objects go before the pages they were opened on.
  IndexManager.reset();
  // Cleared before pages_ is replaced, since that destroys the page manager this pointer refers
  // to.
  PageManager = nullptr;
  pages_ = std::make_unique<TSDBTemporaryPageManager>(DisableTempFiles);
  pages_->UseOwnerLock(CriticalSection());
  PageManager = pages_.get();
  SetDefinitions(cursor, field_defs, index_defs, constraint_defs);
  if (FieldManager->HasBlobFields()) NewBlobStream();
  // The record manager was made anew with the definitions: the indexes start empty.
  IndexManager->CreateAllIndexes(cursor);
  if (cursor != nullptr) Apply(SessionIDOf(cursor));
}

void TSDBTemporaryTableData::EmptyTable(TSDBCursor* /*cursor*/) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // Stored records hold offsets into this stream, so it can be renewed only because all records
  // are deleted in the same call.
  blob_stream_.reset();
  if (FieldManager && FieldManager->HasBlobFields()) NewBlobStream();
  TSDBTableData::EmptyTable(nullptr);
  if (RecordManager) RecordManager->DeleteAllRecords(-2);
  Apply(-2);
}

int64_t TSDBTemporaryTableData::GetRecordNoBound(int32_t /*session_id*/) {
  // Record numbers run from 0 without gaps, so the count is the first unused one: 3 records have
  // numbers 0 to 2.
  return RecordManager ? RecordManager->RecordCount() : 0;
}

int64_t TSDBTemporaryTableData::RecordIDToRecordNo(const TSDBRecordID& record_id) {
  return static_cast<int64_t>(TSDBTemporaryRecordManager::IDToNumber(record_id));
}

void TSDBTemporaryTableData::RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) {
  record_id = TSDBTemporaryRecordManager::NumberToID(static_cast<uint64_t>(record_no));
}

void TSDBTemporaryTableData::WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!blob_stream_) SdbRaise(Err::kTempBlobWriteNilPointer);
  TSDBLocalBLOBStream& local = LocalBlobStreamOf(stream, Err::kTempBlobWriteNilPointer);
  if (!local.Modified()) return;
  if (cursor == nullptr || cursor->RecordBuffer == nullptr) SdbRaise(Err::kTempNoRecordBuffer);
  uint8_t* buffer = cursor->RecordBuffer;
  TSDBCompressedBLOBStream& compressed = *local.CompressedStream();
  // An empty value becomes null and takes no room in the stream; the old offset stays in the
  // buffer, but CreateBLOBStream checks the null flag before reading it.
  if (compressed.UncompressedSize() == 0) {
    SetFieldNullFlag(buffer, field_no, true);
    return;
  }
  TStream& underlying = *local.UnderlyingStream();
  const int64_t length = underlying.Size();
  // Appending keeps the offsets in stored records valid; a replaced value keeps its room until the
  // stream is made anew.
  const int64_t end = blob_stream_->Size();
  SeekStreamChecked(*blob_stream_, Err::kTempBlobSeekEnd, end);
  uint8_t header[kBlobHeaderSize];
  StoreBlobHead(header, compressed);
  StoreLE<int64_t>(header + kBlobHeadSize, length);
  WriteStreamChecked(header, kBlobHeaderSize, *blob_stream_, Err::kTempBlobWrite);
  underlying.SetPosition(0);
  CopyBytes(underlying, *blob_stream_, length, Err::kTempBlobRead, Err::kTempBlobWrite);
  const TSDBFieldDef& field = *FieldManager->FieldDefs.GetItem(field_no);
  // Set only after all bytes are written, so a failed write leaves the field as it was.
  StoreLE<int64_t>(buffer + field.BufferOffset, end);
  SetFieldNullFlag(buffer, field_no, false);
}

std::unique_ptr<TSDBStream> TSDBTemporaryTableData::CreateBLOBStream(TSDBCursor* cursor,
                                                                     bool new_record,
                                                                     int32_t field_no,
                                                                     TSDBBlobOpenMode mode) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!blob_stream_) SdbRaise(Err::kTempBlobOpenNoStream);
  const TSDBFieldDef& field = *FieldManager->FieldDefs.GetItem(field_no);
  TSDBBLOBDescriptor descriptor = TSDBBLOBDescriptor::ForField(field, Err::kBlobBlockSizeZero);
  auto underlying = std::make_unique<TSDBTemporaryStream>(DisableTempFiles);
  const uint8_t* buffer = cursor != nullptr ? cursor->RecordBuffer : nullptr;
  // The buffer test has to come before GetFieldNullFlag, which reads the buffer. Write mode starts
  // from an empty stream even when the field has a value.
  const bool is_new = new_record || mode == TSDBBlobOpenMode::kWrite || buffer == nullptr ||
                      GetFieldNullFlag(buffer, field_no);
  if (!is_new) {
    const int64_t offset = LoadLE<int64_t>(buffer + field.BufferOffset);
    SeekStreamChecked(*blob_stream_, Err::kTempBlobSeek, offset);
    uint8_t header[kBlobHeaderSize];
    ReadStreamChecked(header, kBlobHeaderSize, *blob_stream_, Err::kTempBlobRead);
    LoadBlobHead(header, descriptor);
    const int64_t length = LoadLE<int64_t>(header + kBlobHeadSize);
    // The caller gets a copy of its own, so its reads and writes never move the position of the
    // shared stream.
    CopyBytes(*blob_stream_, *underlying, length, Err::kTempBlobRead, Err::kTempBlobWrite);
    underlying->SetPosition(0);
  }
  return MakeLocalBlobStream(std::move(underlying), is_new, descriptor, cursor, mode, field_no);
}

bool TSDBTemporaryTableData::InsertRecord(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (!RecordManager) SdbRaise(Err::kTempInsertNoManager);
  if (cursor->RecordBuffer == nullptr) SdbRaise(Err::kTempNoRecordBuffer);
  const int32_t session_id = SessionIDOf(cursor);
  // The record goes in before its keys because this call assigns the RecordID; on false, that ID
  // is left unchanged.
  if (!RecordManager->InsertRecord(session_id, cursor->RecordBuffer, cursor->RecordID))
    return false;
  // Records are never deleted one by one, but the one just stored can be taken back.
  InsertKeysOrTakeBack(cursor, session_id, [&] { Records()->RemoveLastRecord(); });
  AfterRecordChange(cursor);
  cursor->BOF = false;
  cursor->EOF_ = false;
  // Within a run, changed pages gather until kInsertRunPages of them are dirty, which bounds what
  // waits for EndInsertRun.
  if (insert_runs_ == 0 || (pages_ && pages_->DirtyPageCount(session_id) >= kInsertRunPages))
    Apply(session_id);
  return true;
}

void TSDBTemporaryTableData::BeginInsertRun() {
  platform::CriticalSectionGuard lock(CriticalSection());
  // Runs nest: two begins need two ends, and only the first begin and last end switch the index
  // manager's mode.
  if (insert_runs_++ == 0 && IndexManager) IndexManager->KeepInsertPages(true);
}

void TSDBTemporaryTableData::EndInsertRun(int32_t session_id) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // An end without a begin does nothing, so the count never falls below 0.
  if (insert_runs_ > 0 && --insert_runs_ == 0) {
    if (IndexManager) IndexManager->KeepInsertPages(false);
    Apply(session_id);
  }
}

void TSDBTemporaryTableData::SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) {
  if (!RecordManager) SdbRaise(Err::kTempSetRecNoNoManager);
  // Physical numbers start at 1 and stored ones at 0: 5 becomes 4, while 1, 0 and negatives become
  // 0. The upper end is not checked here.
  RecordNoToRecordID(cursor->RecordID, rec_no < 2 ? 0 : rec_no - 1);
}

int64_t TSDBTemporaryTableData::GetPhysicalRecNo(TSDBCursor* cursor) {
  if (!RecordManager) SdbRaise(Err::kTempGetRecNoNoManager);
  return RecordIDToRecordNo(cursor->RecordID) + 1;
}

int64_t TSDBTemporaryTableData::GetStoredRecordCount(TSDBCursor* /*cursor*/) {
  if (!RecordManager) SdbRaise(Err::kTempRecordCountNoManager);
  return RecordManager->RecordCount();
}

}  // namespace sdb
