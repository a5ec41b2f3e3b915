// Small stand-ins for the table object, its record store and its index kind, so the cursor
// and the managers can be tested without an engine behind them.
#pragma once

#include <cstring>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/table/base_constraint_manager.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb::testing_fakes {

// Appends a field; returns it.  Object ids follow 100, 101, ...
inline TSDBFieldDef* AddField(TSDBFieldDefs& defs, const std::string& name,
                              TSDBAdvancedFieldType type, int32_t size = 0) {
  TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
  field->ObjectID = 100 + defs.GetCount() - 1;
  defs.CalculateOffsets();
  return field;
}

// A cursor whose table is simply a field list: InitRecord clears the record and applies the
// defaults of an optional field manager.
class TestCursor : public TSDBCursor {
 public:
  void Open(const TSDBFieldDefs& fields, const TSDBConstraintDefs* constraints = nullptr) {
    InitFieldDefsFrom(fields, constraints);
    if (RecordBuffer == nullptr) RecordBuffer = AllocRecordBuffer();
  }
  void InitRecord(uint8_t* buffer, bool apply_defaults) override {
    ClearRecord(buffer);
    if (apply_defaults && !Temporary && Defaults != nullptr)
      Defaults->SetDefaultValues(Session, buffer);
  }
  TSDBBaseFieldManager* Defaults = nullptr;
};

// Records kept in memory as record buffers, ids (PageNo = position, RecordNo 0) in insertion
// order; deleted records leave a hole.
class FakeRecordManager : public TSDBBaseRecordManager {
 public:
  explicit FakeRecordManager(int32_t record_size) { RecordSize = record_size; }

  bool InsertRecord(int32_t, const uint8_t* buffer, TSDBRecordID& record_id) override {
    records.emplace_back(buffer, buffer + RecordSize);
    alive.push_back(true);
    record_id = {static_cast<int32_t>(records.size() - 1), 0};
    ++record_count_;
    ++stamp_;
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t* buffer, const TSDBRecordID& id) override {
    if (!Exists(id)) return false;
    records[static_cast<size_t>(id.PageNo)].assign(buffer, buffer + RecordSize);
    ++stamp_;
    return true;
  }
  bool DeleteRecord(int32_t, const TSDBRecordID& id) override {
    if (!Exists(id)) return false;
    alive[static_cast<size_t>(id.PageNo)] = false;
    --record_count_;
    ++stamp_;
    return true;
  }
  void GetRecord(int32_t, TSDBGetRecordRequest& request) override {
    if (request.Mode != grmCurrent) {
      request.Result = grrNotFound;
      return;
    }
    if (!Exists(request.RecordID)) {
      request.Result = grrNotFound;
      return;
    }
    const auto& record = records[static_cast<size_t>(request.RecordID.PageNo)];
    std::memcpy(request.Buffer, record.data(), record.size());
    request.Result = grrRecord;
  }
  bool Exists(const TSDBRecordID& id) const {
    return id.PageNo >= 0 && static_cast<size_t>(id.PageNo) < records.size() &&
           alive[static_cast<size_t>(id.PageNo)];
  }

  std::vector<std::vector<uint8_t>> records;
  std::vector<bool> alive;
};

class FakeTable;

// An index that answers by scanning the fake record store; counts its calls.
class FakeIndex : public TSDBIndex {
 public:
  FakeIndex(TSDBBaseIndexManager* manager, FakeTable* table) : TSDBIndex(manager), table_(table) {}

  void CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def) override;
  void OpenIndex(const TSDBIndexDef* index_def) override { TSDBIndex::OpenIndex(index_def); }
  void DropIndex(int32_t) override;
  void EmptyIndex(int32_t) override;
  void RebuildIndex(TSDBCursor* cursor) override;
  void GetRecord(int32_t, TSDBGetRecordRequest& request, ISDBIndexPositionCache*,
                 int32_t) override;
  bool IsKeyUnique(int32_t, const uint8_t* buffer) override;
  bool IsKeyUniqueForUpdate(int32_t, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override;
  void InsertRecordKey(TSDBCursor*) override;
  void DeleteRecordKey(TSDBCursor*) override;
  void UpdateRecordKey(TSDBCursor*) override;

  bool SameKey(const uint8_t* a, const uint8_t* b) const;

 private:
  FakeTable* table_;
};

// The table object: owns the three managers and the record store; hands out object ids from
// 1000 on; counts what its indexes were asked to do.
class FakeTable : public ISDBTableDataServices {
 public:
  FakeTable() : fields(this), indexes(this, nullptr), constraints(this) {}

  // Definitions set; offsets, counters and the record store follow them.
  void Define() {
    fields.RecalcOffsets();
    fields.InitAutoincValues();
    records = std::make_unique<FakeRecordManager>(fields.FieldDefs.GetRecordSize());
  }

  TSDBBaseRecordManager* GetRecordManager() override { return records.get(); }
  TSDBBaseFieldManager* GetFieldManager() override { return &fields; }
  TSDBBaseIndexManager* GetIndexManager() override { return &indexes; }
  int32_t GetNextObjectID() override { return next_object_id++; }
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override {
    return std::make_unique<FakeIndex>(manager, this);
  }
  std::string GetTableName() const override { return table_name; }

  // Stores `buffer` as a new record and returns its id.
  TSDBRecordID Store(const uint8_t* buffer) {
    TSDBRecordID id;
    records->InsertRecord(0, buffer, id);
    return id;
  }

  std::string table_name = "ITEMS";
  int32_t next_object_id = 1000;
  TSDBBaseFieldManager fields;
  TSDBBaseIndexManager indexes;
  TSDBBaseConstraintManager constraints;
  std::unique_ptr<FakeRecordManager> records;
  bool fail_next_build = false;
  int32_t root_page_for_builds = 7;
  int32_t builds = 0, rebuilds = 0, inserts = 0, updates = 0, deletes = 0, drops = 0,
          empties = 0, index_reads = 0;
  std::function<void(TSDBCursor*)> on_rebuild;
};

inline void FakeIndex::CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def) {
  TSDBIndex::CreateIndex(cursor, index_def);
  ++table_->builds;
  if (table_->fail_next_build) {
    table_->fail_next_build = false;
    throw std::runtime_error("build failed");
  }
  IndexDef->RootPageNo = table_->root_page_for_builds;
}
inline void FakeIndex::DropIndex(int32_t) { ++table_->drops; }
inline void FakeIndex::EmptyIndex(int32_t) { ++table_->empties; }
inline void FakeIndex::RebuildIndex(TSDBCursor* cursor) {
  ++table_->rebuilds;
  if (table_->on_rebuild) table_->on_rebuild(cursor);
}
inline void FakeIndex::GetRecord(int32_t, TSDBGetRecordRequest& request, ISDBIndexPositionCache*,
                                 int32_t) {
  ++table_->index_reads;
  request.Result = grrEOF;
}
inline void FakeIndex::InsertRecordKey(TSDBCursor*) {
  ++table_->inserts;
  IndexDef->RootPageNo += 1;  // as if the root had split
}
inline void FakeIndex::DeleteRecordKey(TSDBCursor*) { ++table_->deletes; }
inline void FakeIndex::UpdateRecordKey(TSDBCursor*) { ++table_->updates; }

inline bool FakeIndex::SameKey(const uint8_t* a, const uint8_t* b) const {
  const TSDBFieldDefs& defs = table_->fields.FieldDefs;
  for (const TSDBIndexColumn& column : IndexDef->Columns) {
    const int32_t no = defs.IndexOfName(column.FieldName);
    const TSDBFieldDef& field = *defs.GetItem(no);
    if (CompareTypedValuesSign(a + field.BufferOffset, b + field.BufferOffset, field.BaseType,
                               field.BaseType, GetFieldNullFlag(a, no), GetFieldNullFlag(b, no),
                               -1, false, field.DataSize, field.DataSize) != 0)
      return false;
  }
  return true;
}

inline bool FakeIndex::IsKeyUnique(int32_t, const uint8_t* buffer) {
  const FakeRecordManager& store = *table_->records;
  for (size_t i = 0; i < store.records.size(); ++i)
    if (store.alive[i] && SameKey(store.records[i].data(), buffer)) return false;
  return true;
}

inline bool FakeIndex::IsKeyUniqueForUpdate(int32_t, const uint8_t* old_buffer,
                                            const uint8_t* new_buffer) {
  const FakeRecordManager& store = *table_->records;
  int holders = 0;
  for (size_t i = 0; i < store.records.size(); ++i)
    if (store.alive[i] && SameKey(store.records[i].data(), new_buffer)) ++holders;
  // The record being updated holds its old key; keeping it is no duplicate of itself.
  return SameKey(old_buffer, new_buffer) ? holders <= 1 : holders == 0;
}

}  // namespace sdb::testing_fakes
