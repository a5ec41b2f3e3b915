// The fake engine of the table-layer tests (fake_engine.h) as the local session and cursor see
// an engine, where isolation is the point (scripted failures, counted calls, the disk
// engine's hooks): its tables extended by table creation, deletion and emptying and by large
// values (kept in a map, the record's 10-byte slot holding the value's number).
// AccessDatabase stands for the in-memory database; DiskTable and DiskDatabase add the disk
// engine's hooks with scripted lock answers.  What needs no isolation runs on the memory
// engine itself (memory_table_access_test.cpp, the table contract).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/record_field_data.h"
#include "tests/engine/access/access_test_util.h"
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb::access_test {

using fake_engine::FakeDatabase;
using fake_engine::FakeTable;
using table_test::AddField;
using table_test::AddIndex;
using table_test::GetInt;
using table_test::GetText;
using table_test::SetInt;
using table_test::SetText;
using AT = TSDBAdvancedFieldType;

// Gives a session and cursor an engine whose rows live in the inherited fake storage and whose
// large values live in a map by number. Cursor calls reach the table overrides, which first look
// at public switches a test has set, then record the call or pass it to the base class.
// EngineScope registers factories for both kinds of database, so it must exist before a session
// asks for one. Tests read the counters, logs and maps directly afterwards.
class AccessTable : public FakeTable {
 public:
  using FakeTable::FakeTable;

  void CreateTable(TSDBCursor*, const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                   const TSDBConstraintDefs* constraint_defs) override {
    // Raised before any definition is set, so a scripted failure leaves the new table object
    // without fields.
    if (fail_create) SdbRaise(Err{1}, "create failed");
    TSDBFieldDefs fields;
    fields.Assign(*field_defs);
    SetFieldDefs(fields);
    CreateRecordManager();
    TSDBConstraintDefs constraints;
    // A null constraint list still sets an empty one, while null index definitions skip the index
    // step altogether.
    if (constraint_defs != nullptr) constraints.Assign(*constraint_defs);
    SetConstraintDefs(constraints);
    if (index_defs != nullptr) {
      TSDBIndexDefs indexes;
      indexes.Assign(*index_defs);
      SetIndexDefs(indexes);
      // Walks the index manager's own definitions, because the local copy ends with this block.
      // The constraints passed in are already set by then, so those for the indexes come after
      // them.
      for (int32_t i = 0; i < IndexManager->IndexDefs.GetCount(); ++i)
        ConstraintManager->AddIndexConstraint(*IndexManager->IndexDefs.GetItem(i));
    }
  }
  void DeleteTable(TSDBCursor* cursor, bool closing) override {
    TSDBTableData::DeleteTable(cursor, closing);
    // Ownership comes back from the database here, so this object is destroyed when the function
    // returns. The base call has to come first, and no member may be used after this point.
    std::unique_ptr<TSDBTableData> self = Database->RemoveTableData(this);
  }
  void EmptyTable(TSDBCursor* cursor) override {
    TSDBTableData::EmptyTable(cursor);
    Records().DeleteAllRecords(0);
  }

  // Large values: slot bytes 0..3 hold the value's number (0: none).
  int32_t BlobNumber(const uint8_t* buffer, int32_t field_no) const {
    // The flag must be tested before the slot, because writing an empty value sets only the flag.
    // A slot that held 3 still holds 3 after that, yet must count as 0.
    if (GetFieldNullFlag(buffer, field_no)) return 0;
    return LoadLE<int32_t>(buffer + FieldManager->FieldDefs.GetItem(field_no)->BufferOffset);
  }
  std::unique_ptr<TSDBStream> CreateBLOBStream(TSDBCursor* cursor, bool new_record,
                                               int32_t field_no, TSDBBlobOpenMode mode) override {
    if (no_streams) return nullptr;
    auto content = std::make_unique<TSDBMemoryStream>();
    // A new record or a write starts from empty content, and the slot is not read at all. Other
    // modes load the value that the cursor's current record names.
    const int32_t number = new_record || mode == TSDBBlobOpenMode::kWrite
                               ? 0
                               : BlobNumber(cursor->RecordBuffer, field_no);
    if (number != 0) {
      // A number missing from the map throws std::out_of_range instead of passing for an empty
      // value.
      const std::vector<uint8_t>& bytes = blobs.at(number);
      content->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      // Writing left the position at the end, so without this the first read would find nothing.
      content->SetPosition(0);
    }
    // The bare memory stream knows nothing of the cursor; the wrapper below takes ownership of it
    // and adds cursor, mode and field.
    if (plain_streams) return content;
    return std::make_unique<TSDBLocalBLOBStream>(std::move(content), nullptr, cursor, mode,
                                                 field_no);
  }
  void WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) override {
    // Counted before the check for changes, so calls that store nothing count too.
    ++writes;
    if (!stream->Modified()) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    uint8_t* slot = cursor->RecordBuffer + FieldManager->FieldDefs.GetItem(field_no)->BufferOffset;
    if (bytes.empty()) {
      SetFieldNullFlag(cursor->RecordBuffer, field_no, true);  // an empty value is NULL
      return;
    }
    // Each stored value takes a fresh number and the old entry stays. Rewriting value 1 stores
    // value 2, and a record copy still holding 1 finds its bytes. Starting at 1 keeps 0 free for
    // "none".
    const int32_t number = next_blob++;
    blobs[number] = std::move(bytes);
    StoreLE<int32_t>(slot, number);
    // Without this a field that was NULL before would still read as number 0.
    SetFieldNullFlag(cursor->RecordBuffer, field_no, false);
  }
  // Only records the call: the map entry and the slot stay as they are, so tests check frees
  // through the counter and the field list.
  void FreeBLOB(uint8_t* buffer, int32_t field_no) override {
    ++frees;
    freed_fields.push_back(field_no);
    (void)buffer;
  }

  std::map<int32_t, std::vector<uint8_t>> blobs;
  int32_t next_blob = 1;
  int32_t writes = 0, frees = 0;
  std::vector<int32_t> freed_fields;
  bool fail_create = false, no_streams = false, plain_streams = false;
};

class AccessDatabase : public FakeDatabase {
 public:
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<AccessTable>(this);
    table->TableName = cursor->TableName;
    // The switch works once: it moves to the table made now and is cleared, so the table after
    // that is created normally.
    table->fail_create = fail_next_create;
    fail_next_create = false;
    // The database takes ownership; the returned pointer is good until RemoveTableData gives the
    // table up.
    return AddTableData(std::move(table));
  }
  AccessTable* Table(std::string_view name) {
    // The unchecked cast relies on CreateTableData, here and in DiskDatabase, adding only
    // AccessTable objects or ones derived from it.
    return static_cast<AccessTable*>(FindTableByName(name));
  }
  bool fail_next_create = false;
};

// A disk table with the file locks scripted: each lock call pops the next answer (true when
// none is queued) and is logged as "T<type>" / "R" / "-T<type>" / "-R".
class DiskTable : public AccessTable, public ISDBDiskTable {
 public:
  using AccessTable::AccessTable;

  bool LockTable(int32_t, TSDBTableLockType lock_type, int32_t tries, int32_t sleep_ms) override {
    // Logged before the answer is taken, so refused attempts show as well. Lock type 1 with 3
    // tries and a 50 ms sleep gives "T1/3/50".
    log.push_back("T" + std::to_string(static_cast<int>(lock_type)) + "/" + std::to_string(tries) +
                  "/" + std::to_string(sleep_ms));
    return Next(table_answers);
  }
  bool UnlockTable(int32_t, TSDBTableLockType lock_type, bool) override {
    log.push_back("-T" + std::to_string(static_cast<int>(lock_type)));
    return true;
  }
  // Record locks have a queue of their own, so their answers do not shift those of table locks.
  // The id is kept even when the lock is refused.
  bool LockRecord(int32_t, const TSDBRecordID& record_id, int32_t, int32_t) override {
    log.push_back("R");
    locked_records.push_back(record_id);
    return Next(record_answers);
  }
  void UnlockRecord(int32_t, const TSDBRecordID& record_id) override {
    log.push_back("-R");
    unlocked_records.push_back(record_id);
  }
  void ReadTableState(int32_t) override {
    log.push_back("state");
    if (raise_on_state) throw EReadError();
  }
  void ClearBlobCaches(uint8_t*) override { log.push_back("clear"); }
  // Nothing is freed, so the table stays for the test to inspect.
  bool FreeIfUnused() override { return false; }
  void ReleaseRecordBuffer(uint8_t* buffer) override {
    buffer_events.push_back("release");
    AccessTable::ReleaseRecordBuffer(buffer);
  }
  // Both switches act before the base call, so no record is stored. Raising wins when both are
  // set.
  bool InsertRecord(TSDBCursor* cursor) override {
    if (raise_on_change) SdbRaise(Err{3}, "write failed");
    if (refuse_insert) return false;
    return AccessTable::InsertRecord(cursor);
  }
  bool UpdateRecord(TSDBCursor* cursor) override {
    if (raise_on_change) SdbRaise(Err{3}, "write failed");
    return AccessTable::UpdateRecord(cursor);
  }
  TSDBGetRecordResult GetRecord(TSDBCursor* cursor, TSDBGetRecordMode mode) override {
    if (raise_on_read) SdbRaise(Err{4}, "read failed");
    return AccessTable::GetRecord(cursor, mode);
  }
  bool DeleteRecord(TSDBCursor* cursor) override {
    if (raise_on_change) SdbRaise(Err{3}, "write failed");
    return AccessTable::DeleteRecord(cursor);
  }
  void FreeBLOB(uint8_t* buffer, int32_t field_no) override {
    buffer_events.push_back("free-blob");
    AccessTable::FreeBLOB(buffer, field_no);
  }

  std::vector<bool> table_answers, record_answers;
  std::vector<std::string> log;
  std::vector<TSDBRecordID> locked_records, unlocked_records;  // in call order
  std::vector<std::string> buffer_events;  // ReleaseRecordBuffer / FreeBLOB calls, in order
  bool raise_on_change = false;  // InsertRecord, UpdateRecord and DeleteRecord raise
  bool raise_on_read = false;    // GetRecord raises
  bool raise_on_state = false;   // ReadTableState raises a stream error
  bool refuse_insert = false;    // InsertRecord answers false

 private:
  // Answers are used from the front. With {false, true} the first call is refused, the second
  // granted, and later ones granted because the queue is empty.
  static bool Next(std::vector<bool>& answers) {
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

class DiskDatabase : public AccessDatabase, public ISDBDiskDatabase {
 public:
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<DiskTable>(this);
    table->TableName = cursor->TableName;
    return AddTableData(std::move(table));
  }
  void SetSettings(const TSDBDiskDatabaseSettings& s) override { settings = s; }
  TSDBDiskDatabaseSettings GetSettings() override {
    // Changes a copy, so `settings` still shows what SetSettings was given while the caller sees
    // the page size of the file.
    TSDBDiskDatabaseSettings s = settings;
    s.PageSize = 8192;  // what the file says
    return s;
  }
  bool GetFreeSpaceFlag() override { return free_space; }
  void SetFreeSpaceFlag(bool value) override { free_space = value; }
  void TruncateUnusedPages() override { ++truncations; }
  void ConnectSession(TSDBBaseSession* session) override {
    // Raised before the base call, so a refused session is never connected to this database.
    if (fail_connect)
      SdbRaise(Err{20235},
               "Cannot open database in multi-user and signle-user mode at the same time");
    TSDBDatabaseData::ConnectSession(session);
  }
  void CreateDatabase() override {
    // Counts attempts, including those that fail on the next line.
    ++creations;
    if (fail_creation) SdbRaise(Err{2}, "disk full");
  }

  TSDBDiskDatabaseSettings settings;
  bool free_space = false;
  bool fail_creation = false;
  bool fail_connect = false;
  int32_t truncations = 0;
  int32_t creations = 0;
};

// Registers AccessDatabase as "MEMORY" and "TEMP" and DiskDatabase as the disk engine for the
// life of the object; removes the factories again.
class EngineScope {
 public:
  EngineScope() {
    TSDBLocalSession::RegisterSpecialDatabase(
        "MEMORY", [] { return std::make_unique<AccessDatabase>(); });
    TSDBLocalSession::RegisterSpecialDatabase(
        "TEMP", [] { return std::make_unique<AccessDatabase>(); });
    TSDBLocalSession::SetDiskDatabaseFactory(
        [this](const std::string&) -> std::unique_ptr<TSDBDatabaseData> {
          ++disk_objects;
          auto database = std::make_unique<DiskDatabase>();
          // The switches are copied at creation, so changing them later does not affect databases
          // already made.
          database->fail_connect = fail_connect;
          database->fail_creation = fail_creation;
          return database;
        });
  }
  ~EngineScope() {
    TSDBLocalSession::RegisterSpecialDatabase("MEMORY", nullptr);
    TSDBLocalSession::RegisterSpecialDatabase("TEMP", nullptr);
    TSDBLocalSession::SetDiskDatabaseFactory(nullptr);
  }
  // A copy's destructor would remove the factories while the first object still needs them.
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

  int32_t disk_objects = 0;
  bool fail_connect = false;   // for the disk objects made from now on
  bool fail_creation = false;
};

}  // namespace sdb::access_test
