// The table-defining statements: CREATE TABLE, ALTER TABLE, DROP TABLE, TRUNCATE [TABLE] and
// RENAME [TABLE], on one base, TSDBDDLTableManipulation, that reads a table name and a
// parenthesised list of column definitions and index clauses (TSQLFieldDef, TSDBIndex) and
// turns them into the definitions of a table component, whose operations do the storage work.
//
// Table name: [MEMORY] [database "."] table, each a name or reserved word (kDdlTableNameExpected,
// kDdlMemoryTableExpected).  A database names another database file, opened through a database
// component of the statement's own ("ExternalDb" and a number).
//
// Column definitions: "(" (kColumnListOpenExpected), items separated by "," up to ")"; an item
// starts with a name or reserved word (kColumnNameExpected; "()" too):
//   PRIMARY [KEY] [name] (columns)         a primary key (options 1)
//   [UNIQUE] INDEX [name] (columns)        an index (options 2 when UNIQUE; kIndexWordExpected,
//                                          kIndexWordMismatch, kIndexNameExpected)
//     columns: names (kIndexFieldExpected), each followed by any of ASC, DESC, CASE, NOCASE
//   [IF NOT EXISTS] name type [options]    a column (kColumnNotExpected, kColumnExistsExpected,
//                                          kFieldTypeExpected)
// Types by their SQL names (kUnknownFieldType); texts, BYTES, VARBYTES and GUID need "(n)"
// (kFieldSizeOpenExpected, kFieldSizeExpected, kFieldSizeCloseExpected); the autoincrement
// types take "(" options ")": INCREMENT n, INITIALVALUE n, MINVALUE n, MAXVALUE n, CYCLED,
// NOCYCLED, NOMINVALUE, NOMAXVALUE and, for AUTOINC, a width (SHORTINT, SMALLINT, INTEGER,
// LARGEINT, BYTE, WORD, CARDINAL or an autoincrement type name; kAutoincTypeUnsupported for
// another type, kAutoincUnexpectedToken, kAutoincIntegerExpected, kAutoincIntegerInvalid,
// kAutoincOptionsEnded).  Column options in any order: NOT NULL (kNotNullExpected), NULL,
// DEFAULT value (kDefaultDeclaredTwice), MINVALUE value, MAXVALUE value, NOMINVALUE, NOMAXVALUE,
// PRIMARY [KEY], UNIQUE, BLOBBLOCKSIZE n, BLOBCOMPRESSIONMODE n, BLOBCOMPRESSIONALGORITHM name
// (NONE, ZLIB, BZIP, PPM; another name gives NONE); other words are skipped.  After NOT NULL,
// NULL, the BLOB options and a skipped word a name, reserved word, ")" or "," must follow
// (kColumnOptionSeparatorExpected).  A value is one token (NULL, a quoted text, an integer, a
// number), or a sign and a number ("DEFAULT -1" is minus one).
// Index names when none is given: "C_PK", "C_Unique" or "i", then "$" and each column.
// A rule that needs a further token at the end of the command raises kCommandEndedEarly.
//
// CREATE TABLE [IF NOT EXISTS] name (definitions): kCreateTableBlank, kCreateTableNotExpected,
//   kCreateTableExistsExpected, kDdlUnexpectedToken after the ")".  An existing table raises
//   kCreateTableExists (nothing with IF NOT EXISTS); a failure of the creation kCreateTableError
//   quoting its message (inside a transaction: the table component's in-transaction error).
// ALTER TABLE name ADD (definitions) | DROP [COLUMN | "("] names | MODIFY (definitions) |
//   RENAME [COLUMN] old TO new | RENAME TO new: kAlterTableBlank, kAlterActionExpected,
//   kAlterActionUnknown, kRenameColumnToExpected.  ADD of an existing column raises
//   kAlterFieldExists (skipped with IF NOT EXISTS), MODIFY of a missing one kAlterFieldNotFound;
//   ADD, DROP and MODIFY restructure the table (TSDBTable::RestructureTable; its failure
//   kRestructureError).  Every failure of the execution is kAlterTableError quoting the
//   message (and so the code) of the failure.
// DROP TABLE [IF EXISTS] name: kDropTableBlank, kDropTableExistsExpected, kDdlUnexpectedToken;
//   a missing table is no error; a failure kDropTableError.
// TRUNCATE [TABLE] name: kTruncateBlank, kDdlUnexpectedToken; a missing table is no error; a
//   failure kTruncateTableError.  Inside a transaction it is refused (kTruncateTableError with
//   the in-transaction text): emptying a table cannot be rolled back.
// RENAME [TABLE] name TO new: kRenameTableBlank, kRenameTableToExpected; runs as ALTER TABLE
//   ... RENAME TO.
//
// Ownership: each statement owns its definitions; the lexer and query are borrowed, the table
// and database components of an execution are freed before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

class TSDBAdvFieldDef;
class TSDBDatabase;
class TSDBTable;

// One parsed column definition; only attributes that were given reach a table definition.
class TSQLFieldDef {
 public:
  TSQLFieldDef() = default;
  TSQLFieldDef(const TSQLFieldDef&) = delete;
  TSQLFieldDef& operator=(const TSQLFieldDef&) = delete;

  std::string Name;
  bool IfNotExists = false;
  bool TypeGiven = false;
  TSDBAdvancedFieldType Type = TSDBAdvancedFieldType::kUnknown;
  bool SizeGiven = false;
  int32_t Size = 0;
  bool NullabilityGiven = false;
  bool NotNull = false;
  bool IncrementGiven = false;
  int64_t Increment = 1;
  bool InitialValueGiven = false;
  int64_t InitialValue = 0;
  bool AutoincMinGiven = false;
  int64_t AutoincMin = 0;
  bool AutoincMaxGiven = false;
  int64_t AutoincMax = INT64_MAX;
  bool CycledGiven = false;
  bool Cycled = false;
  bool BlobBlockSizeGiven = false;
  int32_t BlobBlockSize = 0;
  bool CompressionAlgorithmGiven = false;
  TSDBCompressionAlgorithm CompressionAlgorithm = kCompAlgNone;
  bool CompressionModeGiven = false;
  uint8_t CompressionMode = 0;
  bool DefaultGiven = false;
  TSDBVariant Default;  // null: a NULL default
  bool MinCheckGiven = false;
  TSDBVariant MinCheck;  // null: no lower bound
  bool MaxCheckGiven = false;
  TSDBVariant MaxCheck;  // null: no upper bound
};

// Owns its column definitions, in the order written.
class TSQLFieldDefs {
 public:
  // A new empty definition, appended.
  TSQLFieldDef& Add();
  int32_t GetCount() const { return static_cast<int32_t>(defs_.size()); }
  // REQUIRES: 0 <= index < GetCount().
  TSQLFieldDef& GetItem(int32_t index) const { return *defs_[static_cast<size_t>(index)]; }

 private:
  std::vector<std::unique_ptr<TSQLFieldDef>> defs_;
};

class TSDBDDLTableManipulation : public TSDBSQLCommand {
 public:
  // One column of an index clause.
  struct TSDBIndexField {
    std::string ColumnName;
    bool Descending = false;
    bool CaseInsensitive = false;
  };
  // One index clause (the storage engine's abstract index shares the name, hence the nesting).
  struct TSDBIndex {
    std::string Name;  // empty: named from its kind and columns
    bool Unique = false;
    bool PrimaryKey = false;
    std::vector<TSDBIndexField> Fields;
  };

  TSDBDDLTableManipulation(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBDDLTableManipulation() override;

  // The end check (CheckEnd); the statements parse their own grammar and call it last.
  void Parse() override { CheckEnd(); }

  const std::string& DatabaseName() const { return database_name_; }
  const std::string& TableName() const { return table_name_; }
  const TSQLFieldDefs& FieldDefs() const { return field_defs_; }
  const std::vector<TSDBIndex>& Indexes() const { return indexes_; }

  // The name an index clause gets, its columns and options (1 primary key, 2 unique).
  static std::string IndexName(const TSDBIndex& index);

 protected:
  // [MEMORY] [database "."] table from the current token; the token after it becomes current.
  void ParseTableName();
  // kDdlUnexpectedToken when a token is current.
  void CheckEnd();
  // "(" definitions ")" from the current token; the token after the ")" becomes current.
  void ParseColumnDefinitions();
  // A table component for the statement's table (closed), and in `external` the database
  // component of a named database file, which the caller frees after the table.  With fields:
  // the table's advanced field definitions are the statement's columns.
  std::unique_ptr<TSDBTable> CreateTableComponent(ISDBQueryContext* query, bool with_fields,
                                                  std::unique_ptr<TSDBDatabase>& external);
  // Copies the name and every given attribute of `column` into `def`.
  static void FillFieldDef(TSDBAdvFieldDef& def, const TSQLFieldDef& column);
  // The index clauses become the table's index definitions and are added to its restructure
  // index definitions (the dataset's framework definitions are cleared).
  void FillIndexDefs(TSDBTable& table) const;

  std::string database_name_;
  std::string table_name_;
  TSQLFieldDefs field_defs_;
  std::vector<TSDBIndex> indexes_;

 private:
  void ParseColumn();
  void ParseFieldType(TSQLFieldDef& column);
  void ParseAutoincOptions(TSQLFieldDef& column);
  void ParseColumnOptions(TSQLFieldDef& column);
  void ParseIndexClause(bool primary);
  // "(" columns ")" of an index clause; the token after the ")" becomes current.
  void ParseIndexColumns(TSDBIndex& index);
  // A value of one token, or a sign and a number; the token after it becomes current.
  void ParseOptionValue(TSDBVariant& value, bool as_integer);
  // After an option that does not move on by itself.
  void CheckOptionSeparator();
  int64_t ReadAutoincInteger();
};

class TSDBDDLCreateTable : public TSDBDDLTableManipulation {
 public:
  TSDBDDLCreateTable(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
  bool IfNotExists() const { return if_not_exists_; }

 private:
  bool if_not_exists_ = false;
};

enum class TSDBAlterAction : uint8_t {
  kAdd = 0,
  kDrop = 1,
  kModify = 2,
  kRenameColumn = 3,
  kRenameTable = 4,
};

class TSDBDDLAlterTable : public TSDBDDLTableManipulation {
 public:
  TSDBDDLAlterTable(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;

  TSDBAlterAction Action() const { return action_; }
  const std::vector<std::string>& DroppedColumns() const { return dropped_; }
  const std::string& OldColumnName() const { return old_column_; }
  const std::string& NewColumnName() const { return new_column_; }
  const std::string& NewTableName() const { return new_table_; }

 protected:
  // For RENAME [TABLE]: parses nothing.
  TSDBDDLAlterTable(TSDBLexer& lexer, ISDBQueryContext* query, bool);
  // The steps of the execution, unwrapped.
  void Alter(ISDBQueryContext* query);

  TSDBAlterAction action_ = TSDBAlterAction::kAdd;
  std::vector<std::string> dropped_;
  std::string old_column_;
  std::string new_column_;
  std::string new_table_;
};

class TSDBDDLRenameTable : public TSDBDDLAlterTable {
 public:
  // From the table name (the processor skipped RENAME and TABLE).
  TSDBDDLRenameTable(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
};

class TSDBDDLDropTable : public TSDBDDLTableManipulation {
 public:
  TSDBDDLDropTable(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
};

class TSDBDDLTruncateTable : public TSDBDDLTableManipulation {
 public:
  TSDBDDLTruncateTable(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
};

// The factories the statement processor registers.
std::unique_ptr<TSDBSQLCommand> MakeCreateTableStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeAlterTableStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeRenameTableStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeDropTableStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeTruncateTableStatement(TSDBLexer& lexer,
                                                           ISDBQueryContext* query);

}  // namespace sdb
