/*
 * Evaluates two operators that read no operand: the last autoincrement value of a named table
 * column, and a running row number. For the first, the constructor opens the table and resolves
 * the column to its number and type, and GetValue then asks the open cursor for the value at each
 * call. The row number needs no table, only a counter kept in the node. GetDataType answers from
 * the operator code and the resolved column type without evaluating anything.
 */
#include "engine/sql/expr/expr_node_system.h"

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBExprNodeSystem::TSDBExprNodeSystem(TSDBOperatorCode code, bool in_memory,
                                       std::string_view field_name, std::string_view table_name,
                                       std::string_view database_name, TSDBLocalSession* session,
                                       ISDBQueryContext* query)
    : TSDBExprNode(code, true, false),
      TableName(table_name),
      AutoincFieldName(field_name),
      InMemory(in_memory) {
  if (code == TSDBOperatorCode::kLastAutoinc) OpenAutoincTable(database_name, session, query);
}

// Cursor and component are released before own_session_, because the cursor holds a plain pointer
// to that session. table_ only borrows from one of the two, so it is reset and never closed
// itself.
TSDBExprNodeSystem::~TSDBExprNodeSystem() {
  DropFailure([&] {
    if (own_cursor_) own_cursor_->CloseTable();
  });
  own_cursor_.reset();
  DropFailure([&] {
    if (component_) component_->Close();
  });
  component_.reset();
  table_ = nullptr;
  own_session_.reset();
}

TSDBLocalCursor* TSDBExprNodeSystem::OpenComponent(std::string_view database_name,
                                                   ISDBQueryContext& query) {
  component_ = std::make_unique<TSDBTable>(query.QueryOwner());
  component_->SetSessionName(query.QuerySessionName());
  if (InMemory)
    component_->SetInMemory(true);
  else
    component_->SetDatabaseName(std::string(database_name));
  component_->SetTableName(TableName);
  component_->SetReadOnly(true);
  component_->Open();
  return component_->Cursor();
}

void TSDBExprNodeSystem::OpenAutoincTable(std::string_view database_name,
                                          TSDBLocalSession* session, ISDBQueryContext* query) {
  // A given session wins even when a query is given too. The query's table component serves only
  // when there is no session, and with neither the node connects a session of its own.
  if (session == nullptr && query != nullptr) {
    table_ = OpenComponent(database_name, *query);  // from here the destructor closes it
  } else {
    if (session == nullptr) {
      own_session_ = std::make_unique<TSDBLocalSession>();
      own_session_->DatabaseName = InMemory ? std::string(TSDBLocalSession::kMemoryDatabaseName)
                                            : std::string(database_name);
      own_session_->DatabaseFileName = std::string(database_name);
      own_session_->SetConnected(true);
      session = own_session_.get();
    }
    auto cursor = std::make_unique<TSDBLocalCursor>();
    cursor->Session = session;
    cursor->TableName = TableName;
    cursor->ReadOnly = 1;
    cursor->OpenTable(nullptr, nullptr, nullptr);
    own_cursor_ = std::move(cursor);  // from here the destructor closes it
    table_ = own_cursor_.get();
    table_->InitFieldDefs();
  }
  // The name is looked up once here; evaluation uses the number alone. Field 0 is a valid result,
  // so only a negative one means not found.
  const int32_t field_no = table_->TableFieldDefs->IndexOfName(AutoincFieldName);
  if (field_no < 0)
    SdbRaiseFmt(Err::kLastAutoincFieldNotFound, "Field '%s' not found", {AutoincFieldName});
  autoinc_field_no_ = field_no;
  AutoincFieldType = table_->TableFieldDefs->GetItem(field_no)->AdvancedType;
}

TSDBVariant& TSDBExprNodeSystem::GetValue() {
  switch (OperatorCode) {
    case TSDBOperatorCode::kLastAutoinc:
      Value.Clear(AdvancedToBaseFieldType(AutoincFieldType));
      Value.SetAsLargeInt(table_->GetLastAutoincValue(autoinc_field_no_));
      return Value;
    case TSDBOperatorCode::kRowNum:
      // Tested before the increment, since signed overflow is undefined. The counter advances per
      // evaluation, not per row: from 4, two calls for the same row give 5 and then 6.
      if (RowCount == INT32_MAX) throw EIntOverflow();
      ++RowCount;
      Value.Clear(TSDBBaseFieldType::kInteger);
      Value.SetAsInteger(RowCount);
      return Value;
    default:
      SdbRaiseFmt(Err::kUnknownSystemOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
}

TSDBAdvancedFieldType TSDBExprNodeSystem::GetDataType() {
  switch (OperatorCode) {
    case TSDBOperatorCode::kLastAutoinc:
      return AutoincFieldType;
    case TSDBOperatorCode::kRowNum:
      return TSDBAdvancedFieldType::kInteger;
    default:
      return TSDBAdvancedFieldType::kUnknown;
  }
}

}  // namespace sdb
