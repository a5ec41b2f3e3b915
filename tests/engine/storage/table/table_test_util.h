// Definitions and field values for table tests, whatever engine is behind the table: fields
// and indexes appended to definition lists, and field values set and read through a cursor as
// a dataset does (typed values, TSDBVariant).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb::table_test {

using AT = TSDBAdvancedFieldType;

// Appends a field; returns it.  Object ids follow 100, 101, ... (a table gives the fields it is
// created with ids of its own).
inline TSDBFieldDef* AddField(TSDBFieldDefs& defs, const std::string& name, AT type,
                              int32_t size = 0) {
  TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
  field->ObjectID = 100 + defs.GetCount() - 1;
  defs.CalculateOffsets();
  return field;
}

// Appends an index over `columns` (`directions` "ASC" / "DESC", ascending where missing).
inline TSDBIndexDef* AddIndex(TSDBIndexDefs& defs, const std::string& name,
                              const std::vector<std::string>& columns, bool unique,
                              std::vector<std::string> directions = {}) {
  TSDBIndexDef* def = defs.AddIndexDef();
  def->Name = name;
  directions.resize(columns.size(), "ASC");
  def->SetColumns(columns, directions, std::vector<std::string>(columns.size(), "CASE"));
  def->Unique = unique ? 255 : 0;
  return def;
}

// Field values of the cursor's record buffer (or of `buffer`), as a dataset sets and reads
// them.  GetInt answers -1 and GetText "<null>" for NULL.
inline void SetInt(TSDBCursor& cursor, int32_t field_no, int32_t value,
                   uint8_t* buffer = nullptr) {
  TSDBVariant v;
  v.SetAsInteger(value);
  cursor.SetFieldValue(v, field_no, false, buffer);
}
inline void SetText(TSDBCursor& cursor, int32_t field_no, std::string_view value,
                    uint8_t* buffer = nullptr) {
  TSDBVariant v;
  v.SetAsString(value);
  cursor.SetFieldValue(v, field_no, false, buffer);
}
inline void SetNull(TSDBCursor& cursor, int32_t field_no, uint8_t* buffer = nullptr) {
  TSDBVariant v;
  cursor.SetFieldValue(v, field_no, false, buffer);
}
inline bool IsNull(const TSDBCursor& cursor, int32_t field_no) {
  TSDBVariant v;
  cursor.GetFieldValue(v, field_no, false);
  return v.IsNull();
}
inline int32_t GetInt(const TSDBCursor& cursor, int32_t field_no) {
  TSDBVariant v;
  cursor.GetFieldValue(v, field_no, false);
  return v.IsNull() ? -1 : v.GetAsInteger();
}
inline std::string GetText(const TSDBCursor& cursor, int32_t field_no) {
  TSDBVariant v;
  cursor.GetFieldValue(v, field_no, false);
  return v.IsNull() ? "<null>" : v.GetAsString();
}

}  // namespace sdb::table_test
