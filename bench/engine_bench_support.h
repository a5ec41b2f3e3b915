// What the benchmark programs' engine halves share: a query over MEMORY, making and filling a
// MEMORY table, running a statement and summing a result column; and the SQLite half's
// matching step-and-sum.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/sql/sql_processor.h"
#include "engine/storage/core/sdb_variant.h"

namespace bench {

// The query the statements run for: MEMORY, read-only results.
class MemoryQuery : public sdb::ISDBQueryContext {
 public:
  sdb::TSDBComponentOwner* QueryOwner() override { return nullptr; }
  std::string QueryDatabaseName() const override { return "MEMORY"; }
  std::string QuerySessionName() const override { return ""; }
  bool QueryInMemory() const override { return true; }
  bool QueryRequestLive() const override { return false; }
  sdb::TSDBDatabase* QueryDatabase() override { return nullptr; }
};

struct Column {
  const char* name;
  sdb::TSDBAdvancedFieldType type;
  int32_t size;
};
struct Index {
  const char* name;
  const char* fields;  // ";"-separated
  bool unique;
};

// Creates table `name` in database `database` (a database component of `owner`, or "MEMORY"
// with no owner) and appends its rows through `fill` (given the open table).
template <class FillRows>
void CreateTableIn(sdb::TSDBComponentOwner* owner, const char* database, const char* name,
                   const std::vector<Column>& columns, const std::vector<Index>& indexes,
                   FillRows fill) {
  sdb::TSDBTable table(owner);
  table.SetDatabaseName(database);
  table.SetTableName(name);
  for (const Column& c : columns) {
    sdb::TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
    def->Name = c.name;
    def->DataType = c.type;
    def->Size = c.size;
  }
  for (const Index& index : indexes)
    table.AdvIndexDefs().Add(index.name, index.fields, "", "", "", false,
                             index.unique ? sdb::TIndexOptions{sdb::TIndexOption::ixUnique}
                                          : sdb::TIndexOptions{});
  table.CreateTable();
  table.Open();
  fill(table);
  table.Close();
}

template <class FillRows>
void CreateMemoryTable(const char* name, const std::vector<Column>& columns,
                       const std::vector<Index>& indexes, FillRows fill) {
  CreateTableIn(nullptr, "MEMORY", name, columns, indexes, fill);
}

// Runs the processor; the number of result rows and the sum of result column `column`.
inline std::pair<int, double> RunAndSum(sdb::TSDBSQLProcessor& processor, int column) {
  processor.ExecuteAndOpen();
  sdb::TSDBTable& result = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
  int rows = 0;
  double total = 0;
  sdb::TSDBVariant value;
  for (result.First(); !result.Eof(); result.Next()) {
    ++rows;
    result.GetFieldValue(value, column, false);
    if (!value.IsNull()) total += value.GetAsDouble();
  }
  return {rows, total};
}

// Steps `statement` to its end: the number of rows and the sum of column `column`.
inline std::pair<int, double> SqliteSum(sqlite3_stmt* statement, int column) {
  int rows = 0;
  double total = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    total += sqlite3_column_double(statement, column);
  }
  sqlite3_reset(statement);
  return {rows, total};
}

}  // namespace bench
