// ALTER TABLE: its parsing and its execution (the grammar it shares is in sql_ddl_table.cpp).

#include <string>

#include "engine/access/adv_field_defs.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using TT = TTokenType;

// Shared by two errors: kAlterActionExpected when the token after the table name is no reserved
// word, and kAlterActionUnknown when it is one that names no action.
constexpr const char* kActionText =
    "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";

}  // namespace

// --- ALTER TABLE -----------------------------------------------------------------------------------

TSDBDDLAlterTable::TSDBDDLAlterTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

// Sets up the base without parsing; the bool's value is ignored and only selects this overload.
TSDBDDLAlterTable::TSDBDDLAlterTable(TSDBLexer& lexer, ISDBQueryContext* query, bool)
    : TSDBDDLTableManipulation(lexer, query) {}

// Runs from the constructor, so a syntax error surfaces before anything can execute. Each branch
// sets action_ and the members that Alter reads for that action.
void TSDBDDLAlterTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kAlterTableBlank, "Blank SQL command");
  ParseTableName();
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  if (!AtType(TT::tktReservedWord)) RaiseFound(Err::kAlterActionExpected, kActionText);
  if (AtKeyword("ADD") || AtKeyword("MODIFY")) {
    // action_ is settled first because GetNextToken replaces the token that tells ADD from MODIFY.
    action_ = AtKeyword("ADD") ? TSDBAlterAction::kAdd : TSDBAlterAction::kModify;
    GetNextToken();
    ParseColumnDefinitions();
  } else if (AtKeyword("DROP")) {
    action_ = TSDBAlterAction::kDrop;
    ExpectNextToken({}, Err::kNone, nullptr);
    // Only an opening parenthesis or COLUMN stands before the names: a name is never skipped.
    if (AtType(TT::tktLeftParenthesis) || AtKeyword("COLUMN")) ExpectNextToken({}, Err::kNone, nullptr);
    ParseNameList(dropped_);
  } else if (AtKeyword("RENAME")) {
    ExpectNextToken({}, Err::kNone, nullptr);
    // The word after RENAME decides: "RENAME TO b" renames the table, while "RENAME COLUMN a TO b"
    // and "RENAME a TO b" both rename column a.
    if (AtKeyword("TO")) {
      action_ = TSDBAlterAction::kRenameTable;
      ExpectNextToken({}, Err::kNone, nullptr);
      new_table_ = token_.Text;
    } else {
      action_ = TSDBAlterAction::kRenameColumn;
      if (AtKeyword("COLUMN")) ExpectNextToken({}, Err::kNone, nullptr);
      old_column_ = token_.Text;
      if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
      if (!AtKeyword("TO")) RaiseExpected(Err::kRenameColumnToExpected, "TO");
      ExpectNextToken({}, Err::kNone, nullptr);
      new_column_ = token_.Text;
    }
    GetNextToken();
  } else {
    RaiseFound(Err::kAlterActionUnknown, kActionText);
  }
}

void TSDBDDLAlterTable::Execute(ISDBQueryContext* query, bool /*open*/, bool /*request_live*/,
                                bool& read_only, const TSDBOuterReferences& /*outer*/) {
  rows_affected_ = 0;
  read_only = true;
  Wrapped(Err::kAlterTableError, "Error altering table: '%s'", [&] { Alter(query); });
}

// ADD, DROP and MODIFY only edit the restructure definitions, and one RestructureTable call at the
// end applies them together. An error raised while editing therefore comes before any change to
// the stored table.
void TSDBDDLAlterTable::Alter(ISDBQueryContext* query) {
  // Declared before the table so that it is destroyed after it, since the table may depend on the
  // database held here.
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(query, false, external);
  // Opening reads the current definitions into the restructure copies.
  table->Open();
  table->Close();
  TSDBAdvFieldDefs& fields = table->RestructureFieldDefs();
  switch (action_) {
    case TSDBAlterAction::kAdd:
      for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
        const TSQLFieldDef& column = field_defs_.GetItem(i);
        // IF NOT EXISTS is judged per column: one that is already there is skipped and the rest
        // are still added.
        if (fields.Find(column.Name) != nullptr) {
          if (column.IfNotExists) continue;
          SdbRaiseFmt(Err::kAlterFieldExists, "Field by name '%s' already exists", {column.Name});
        }
        FillFieldDef(*fields.Add(), column);
      }
      FillIndexDefs(*table);
      break;
    case TSDBAlterAction::kDrop:
      for (const std::string& name : dropped_) fields.Delete(name);
      break;
    case TSDBAlterAction::kModify:
      for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
        const TSQLFieldDef& column = field_defs_.GetItem(i);
        TSDBAdvFieldDef* def = fields.Find(column.Name);
        if (def == nullptr) SdbRaiseFmt(Err::kAlterFieldNotFound, "Field '%s' not found", {column.Name});
        // A copy, because FillFieldDef writes over def. Putting it back keeps the column under its
        // present name, whatever the statement's definition carries.
        const std::string name = def->Name;
        FillFieldDef(*def, column);
        def->Name = name;
      }
      FillIndexDefs(*table);
      break;
    case TSDBAlterAction::kRenameColumn:
      // Renames act on the table directly and return, since no definitions were edited for
      // RestructureTable to apply.
      table->RenameField(old_column_, new_column_);
      return;
    case TSDBAlterAction::kRenameTable:
      table->RenameTable(new_table_);
      return;
  }
  std::string log;
  bool restructured = false;
  try {
    // Failure arrives as an exception or as false with the reason in log, and both become
    // kRestructureError. The raise for false stands outside the try, so it is not caught and put
    // into the same text again.
    restructured = table->RestructureTable(log);
  } catch (const std::exception& e) {
    SdbRaiseFmt(Err::kRestructureError, "Restructure table error: '%s'", {std::string(e.what())});
  }
  if (!restructured) SdbRaiseFmt(Err::kRestructureError, "Restructure table error: '%s'", {log});
}

std::unique_ptr<TSDBSQLCommand> MakeAlterTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLAlterTable>(lexer, query);
}

}  // namespace sdb
