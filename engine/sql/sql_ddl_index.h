// CREATE [UNIQUE] INDEX and DROP INDEX.
//
// CREATE [UNIQUE] INDEX name ON table (column [ASC | DESC | CASE | NOCASE ...] [, ...]
//   [, PASSWORD 'text'])
//   kCreateIndexBlank, kIndexWordExpected / kIndexWordMismatch (after UNIQUE), kIndexNameExpected,
//   kOnWordExpected / kOnWordMismatch, kIndexTableExpected, kIndexColumnsOpenExpected,
//   kIndexFieldExpected, kIndexPasswordExpected, kIndexPasswordSeparatorExpected, and
//   kCommandEndedEarly wherever a further token is due.  Words after a column other than the
//   four are skipped; tokens after the ")" are not read.  The table component adds the index
//   (options 2 for UNIQUE, else 0; the descending and case-insensitive columns as lists); its
//   errors pass unwrapped (inside a transaction Err::kAddIndexInTransaction; duplicate keys in
//   the rows refuse a unique index).
// DROP INDEX table.index [PASSWORD 'text']
//   kDropIndexTableMissing, kDropIndexDotMissing, kDropIndexDotExpected, kDropIndexNameMissing,
//   kDropIndexPasswordExpected; the table component deletes the index (its errors unwrapped).
// The passwords are read and not used.
//
// Ownership: the lexer and query are borrowed; the table component lives for one execution.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_ddl_table.h"

namespace sdb {

class TSDBDDLCreateIndex : public TSDBSQLCommand {
 public:
  using TSDBIndexField = TSDBDDLTableManipulation::TSDBIndexField;

  // From UNIQUE or INDEX (the processor skipped CREATE).
  TSDBDDLCreateIndex(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;

  bool Unique() const { return unique_; }
  const std::string& IndexName() const { return index_name_; }
  const std::string& TableName() const { return table_name_; }
  const std::vector<TSDBIndexField>& Fields() const { return fields_; }

 private:
  bool unique_ = false;
  std::string index_name_;
  std::string table_name_;
  std::string password_;
  std::vector<TSDBIndexField> fields_;
};

class TSDBDDLDropIndex : public TSDBSQLCommand {
 public:
  // From INDEX (the processor skipped DROP).
  TSDBDDLDropIndex(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;

  const std::string& TableName() const { return table_name_; }
  const std::string& IndexName() const { return index_name_; }

 private:
  std::string table_name_;
  std::string index_name_;
  std::string password_;
};

std::unique_ptr<TSDBSQLCommand> MakeCreateIndexStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeDropIndexStatement(TSDBLexer& lexer, ISDBQueryContext* query);

}  // namespace sdb
