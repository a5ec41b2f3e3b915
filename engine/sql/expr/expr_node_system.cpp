#include "engine/sql/expr/expr_node_system.h"

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBExprNodeSystem::TSDBExprNodeSystem(TSDBOperatorCode code, bool in_memory,
                                       std::string_view field_name, std::string_view table_name,
                                       std::string_view database_name, TSDBLocalSession* session)
    : TSDBExprNode(code, true, false),
      TableName(table_name),
      AutoincFieldName(field_name),
      InMemory(in_memory) {
  if (code == TSDBOperatorCode::kLastAutoinc) OpenAutoincTable(database_name, session);
}

TSDBExprNodeSystem::~TSDBExprNodeSystem() {
  try {
    if (table_) table_->CloseTable();
  } catch (...) {
  }
  table_.reset();
  own_session_.reset();
}

void TSDBExprNodeSystem::OpenAutoincTable(std::string_view database_name,
                                          TSDBLocalSession* session) {
  if (session == nullptr) {
    own_session_ = std::make_unique<TSDBLocalSession>();
    own_session_->DatabaseName =
        InMemory ? std::string(TSDBLocalSession::kMemoryDatabaseName) : std::string(database_name);
    own_session_->DatabaseFileName = std::string(database_name);
    own_session_->SetConnected(true);
    session = own_session_.get();
  }
  auto cursor = std::make_unique<TSDBLocalCursor>();
  cursor->Session = session;
  cursor->TableName = TableName;
  cursor->ReadOnly = 1;
  cursor->OpenTable(nullptr, nullptr, nullptr);
  table_ = std::move(cursor);  // from here the destructor closes it
  table_->InitFieldDefs();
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
