// Helpers for driving the memory and temporary engines through their table data objects: a
// cursor that reads through the table (the data-access layer's cursor is not needed), and
// record filling and reading for a small sales-line-like table.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "engine/storage/table/record_field_data.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb::memtemp_test {

inline TSDBFieldDef* AddField(TSDBFieldDefs& defs, const std::string& name,
                              TSDBAdvancedFieldType type, int32_t size = 0) {
  TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
  defs.CalculateOffsets();
  return field;
}

// A cursor over one table data object: positions and reads through TSDBTableData::GetRecord.
class TableCursor : public TSDBCursor {
 public:
  ~TableCursor() override { Close(); }

  // Opens `table` (already created) for `session`.
  void Open(TSDBTableData* table, TSDBBaseSession* session) {
    table_ = table;
    Session = session;
    TableName = table->TableName;
    InitFieldDefsFrom(table->FieldManager->FieldDefs, nullptr);
    IndexDefs = std::make_unique<TSDBIndexDefs>();
    IndexDefs->Assign(table->IndexManager->IndexDefs);
    RecordBuffer = AllocRecordBuffer();
    OldRecordBuffer = AllocRecordBuffer();
    table->OpenTable(this);
    BOF = 1;
    EOF_ = 0;
  }
  void Close() {
    if (table_ != nullptr) table_->CloseTable(this);
    table_ = nullptr;
    if (RecordBuffer != nullptr) FreeRecordBuffer(RecordBuffer);
    if (OldRecordBuffer != nullptr) FreeRecordBuffer(OldRecordBuffer);
  }
  void InitRecord(uint8_t* buffer, bool) override { ClearRecord(buffer); }
  uint8_t GetRecord(uint8_t mode) override {
    platform::CriticalSectionGuard lock(table_->CriticalSection());
    return table_->GetRecord(this, mode);
  }
  void First() override {
    BOF = 1;
    EOF_ = 0;
  }
  void Last() override {
    BOF = 0;
    EOF_ = 1;
  }
  // Prepares an edit of the current record: OldRecordBuffer := RecordBuffer.
  void BeginEdit() { std::memcpy(OldRecordBuffer, RecordBuffer, RecordBufferSize); }
  // A clean record buffer for an insert.
  void BeginInsert() { InitRecordBuffer(RecordBuffer); }

  TSDBTableData* table_ = nullptr;
};

// Makes the cursors the engine opens on a table it holds (the B-tree index reads a table
// through one to build a new index) TableCursors.  Undo with SetLocalCursorFactory({}).
inline void UseTableCursors() {
  SetLocalCursorFactory([](TSDBBaseSession* session, std::string_view, TSDBTableData* table) {
    auto cursor = std::make_unique<TableCursor>();
    cursor->Open(table, session);
    return std::unique_ptr<TSDBCursor>(std::move(cursor));
  });
}

// Writes `bytes` as the value of large field `field_no` of the cursor's record buffer.
inline void WriteBlob(TSDBTableData* table, TableCursor& cursor, int32_t field_no,
                      const std::string& bytes) {
  std::unique_ptr<TSDBStream> stream = table->CreateBLOBStream(&cursor, true, field_no, 0);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetModified(true);
  table->WriteBLOB(&cursor, field_no, stream.get());
}

// The value of large field `field_no` of the cursor's record buffer.
inline std::string ReadBlob(TSDBTableData* table, TableCursor& cursor, int32_t field_no) {
  std::unique_ptr<TSDBStream> stream = table->CreateBLOBStream(&cursor, false, field_no, 1);
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

inline int32_t GetInt(const TSDBCursor& cursor, int32_t field_no, const uint8_t* buffer = nullptr) {
  int32_t v = 0;
  if (!GetRecordFieldData(field_no, *cursor.TableFieldDefs, &v,
                          buffer != nullptr ? buffer : cursor.RecordBuffer))
    return INT32_MIN;
  return v;
}
inline void SetInt(const TSDBCursor& cursor, int32_t field_no, int32_t v) {
  SetRecordFieldData(field_no, *cursor.TableFieldDefs, &v, cursor.RecordBuffer);
}
inline std::string GetText(const TSDBCursor& cursor, int32_t field_no) {
  char text[256] = {};
  if (!GetRecordFieldData(field_no, *cursor.TableFieldDefs, text, cursor.RecordBuffer))
    return "<null>";
  return text;
}
inline void SetText(const TSDBCursor& cursor, int32_t field_no, const std::string& s) {
  char text[256] = {};
  std::strncpy(text, s.c_str(), sizeof text - 1);
  SetRecordFieldData(field_no, *cursor.TableFieldDefs, text, cursor.RecordBuffer);
}

// Values of INTEGER field `field_no` moving with `mode` from the cursor's position on.
inline std::vector<int32_t> Walk(TableCursor& cursor, int32_t field_no, uint8_t mode) {
  std::vector<int32_t> values;
  while (cursor.GetRecord(mode) == grrRecord) values.push_back(GetInt(cursor, field_no));
  return values;
}

}  // namespace sdb::memtemp_test
