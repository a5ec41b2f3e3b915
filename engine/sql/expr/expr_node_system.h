// TSDBExprNodeSystem: the system values LASTAUTOINC(table, field) and ROWNUM.
//
// LASTAUTOINC opens the table read-only when the node is made and keeps it open until the node
// goes; each evaluation gives the table's last autoincrement value of the field, in the
// field's type.  The table is reached through a session of its own on the named database
// ("MEMORY" when in_memory is set; otherwise the name is the database file), until the table
// component serves this.
// ROWNUM counts its evaluations: 1, 2, 3, ... and never starts again.
//
// Errors: 30337 "Field '%s' not found" (LASTAUTOINC's field), the table's own errors when it
// cannot be opened, 30338 "Unknown operator: '%s'" for another code, EIntOverflow when ROWNUM
// passes the INTEGER range.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBLocalSession;

class TSDBExprNodeSystem : public TSDBExprNode {
 public:
  TSDBExprNodeSystem(TSDBOperatorCode code, bool in_memory, std::string_view field_name,
                     std::string_view table_name, std::string_view database_name);
  // Closes and frees the LASTAUTOINC table (errors swallowed).
  ~TSDBExprNodeSystem() override;

  TSDBVariant& GetValue() override;
  TSDBAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return 0; }

  std::string TableName;
  std::string AutoincFieldName;
  bool InMemory = false;
  TSDBAdvancedFieldType AutoincFieldType = TSDBAdvancedFieldType::kUnknown;
  int32_t RowCount = 0;

 private:
  void OpenAutoincTable(std::string_view database_name);

  std::unique_ptr<TSDBLocalSession> session_;  // LASTAUTOINC's own session
  std::unique_ptr<TSDBLocalCursor> table_;     // read-only, open while the node lives
  int32_t autoinc_field_no_ = -1;
};

}  // namespace sdb
