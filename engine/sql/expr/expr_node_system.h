// TSDBExprNodeSystem: the system values LASTAUTOINC(table, field) and ROWNUM.
//
// LASTAUTOINC opens the table read-only when the node is made and keeps it open until the node
// goes; each evaluation gives the last autoincrement value of the field that the session
// generated, in the field's type.  The table is opened through a local cursor of the statement's
// session when the expression is bound to one; else, for a statement, through a read-only table
// component of the statement's query (its session and owner), which finds the database by its
// name as the statement's own tables do (an alias of a database file, "MEMORY" when in_memory is
// set), so it reads the values of the session the statement's rows went through; without a
// query, through a session of the node's own on the named database ("MEMORY" when in_memory is
// set; otherwise the name is the database file), which has generated no value.
// ROWNUM counts its evaluations: 1, 2, 3, ... and never starts again.
//
// Errors: kLastAutoincFieldNotFound (LASTAUTOINC's field), the table's own errors when it cannot be
// opened or when the session has generated no value for the field; kUnknownSystemOperator for
// another code; EIntOverflow when ROWNUM passes the INTEGER range.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class ISDBQueryContext;
class TSDBLocalSession;
class TSDBTable;

class TSDBExprNodeSystem : public TSDBExprNode {
 public:
  // `session`: the statement's session (borrowed; it must outlive the node), or none.
  // `query`: the statement's query, used when there is no session (borrowed), or none.
  TSDBExprNodeSystem(TSDBOperatorCode code, bool in_memory, std::string_view field_name,
                     std::string_view table_name, std::string_view database_name,
                     TSDBLocalSession* session = nullptr, ISDBQueryContext* query = nullptr);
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
  void OpenAutoincTable(std::string_view database_name, TSDBLocalSession* session,
                        ISDBQueryContext* query);
  // The query's read-only table component on the table; its cursor.
  TSDBLocalCursor* OpenComponent(std::string_view database_name, ISDBQueryContext& query);

  std::unique_ptr<TSDBLocalSession> own_session_;  // LASTAUTOINC without a statement session
  std::unique_ptr<TSDBLocalCursor> own_cursor_;    // read-only, through a session or own_session_
  std::unique_ptr<TSDBTable> component_;           // read-only, through the query
  TSDBLocalCursor* table_ = nullptr;               // own_cursor_ or component_'s, open while the
                                                   // node lives
  int32_t autoinc_field_no_ = -1;
};

}  // namespace sdb
