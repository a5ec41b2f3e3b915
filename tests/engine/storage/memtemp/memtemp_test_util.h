// Helpers for driving the memory and temporary engines through their table data objects: the
// fake engine's cursor attached to them (the data-access layer's cursor is not needed), and
// field values read and written straight in the record buffer.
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
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb::memtemp_test {

using table_test::AddField;

// A cursor over one table data object: positions and reads through TSDBTableData::GetRecord.
using TableCursor = fake_engine::FakeCursor;

// Makes the cursors the engine opens on a table it holds (the B-tree index reads a table
// through one to build a new index) TableCursors.  Undo with SetLocalCursorFactory({}).
inline void UseTableCursors() {
  SetLocalCursorFactory([](TSDBBaseSession* session, std::string_view, TSDBTableData* table) {
    auto cursor = std::make_unique<TableCursor>();
    cursor->Attach(*table, session);
    return std::unique_ptr<TSDBCursor>(std::move(cursor));
  });
}

// Writes `bytes` as the value of large field `field_no` of the cursor's record buffer.
inline void WriteBlob(TSDBTableData* table, TableCursor& cursor, int32_t field_no,
                      const std::string& bytes) {
  std::unique_ptr<TSDBStream> stream =
      table->CreateBLOBStream(&cursor, true, field_no, TSDBBlobOpenMode::kWrite);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetModified(true);
  table->WriteBLOB(&cursor, field_no, stream.get());
}

// The value of large field `field_no` of the cursor's record buffer.
inline std::string ReadBlob(TSDBTableData* table, TableCursor& cursor, int32_t field_no) {
  std::unique_ptr<TSDBStream> stream =
      table->CreateBLOBStream(&cursor, false, field_no, TSDBBlobOpenMode::kRead);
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
inline std::vector<int32_t> Walk(TableCursor& cursor, int32_t field_no, TSDBGetRecordMode mode) {
  std::vector<int32_t> values;
  while (cursor.GetRecord(mode) == grrRecord) values.push_back(GetInt(cursor, field_no));
  return values;
}

}  // namespace sdb::memtemp_test
