// Helpers of the statement tests: a query context of plain values, and a fixture with the
// data-access layer, the SQL engine and "MEMORY" tables shaped like the club's `invoice1`
// (sale lines) and `product`, run through a statement processor and read back as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/query_context.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "engine/sql/sql_processor.h"
#include "engine/storage/core/sdb_variant.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb::sql_test {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::RaisedBy;

// A query of plain values.
class TestQuery : public ISDBQueryContext {
 public:
  TSDBComponentOwner* QueryOwner() override { return owner; }
  std::string QueryDatabaseName() const override { return database_name; }
  std::string QuerySessionName() const override { return session_name; }
  bool QueryInMemory() const override { return in_memory; }
  bool QueryRequestLive() const override { return request_live; }
  TSDBDatabase* QueryDatabase() override { return database; }

  TSDBComponentOwner* owner = nullptr;
  std::string database_name = "MEMORY";
  std::string session_name;
  bool in_memory = true;
  bool request_live = false;
  TSDBDatabase* database = nullptr;
};

// One column of a fixture table.
struct Column {
  std::string name;
  AT type;
  int32_t size = 0;
};

// A result read back: column names, and each row as its values joined by "|" (NULL as "~").
struct Rows {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  bool read_only = true;
};

// A statement and the error it must raise: the code and the message before the " - Native
// error: " and the code that the engine adds.
struct ErrorCase {
  std::string sql;
  Err code;
  std::string message;
};

// Runs `run` on each case's statement and compares the error it raises.
inline void ExpectErrors(const std::vector<ErrorCase>& cases,
                         const std::function<void(const std::string&)>& run) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const testing::Raised raised = RaisedBy([&] { run(c.sql); });
    EXPECT_EQ(raised.code, ErrNumber(c.code));
    EXPECT_EQ(raised.message,
              c.message + " - Native error: " + std::to_string(ErrNumber(c.code)));
  }
}

// The message of any failure `f` raises (the component errors of database_error.h and the
// engine families without a native code too); empty when it raises none.
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

inline std::string Joined(const std::vector<std::string>& parts, const char* separator = " ") {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The rows of a run as text (columns, then each row), or the error it raised.
inline std::string Outcome(const std::function<Rows()>& run) {
  try {
    const Rows rows = run();
    return Joined(rows.columns, ",") + "\n" + Joined(rows.rows, "\n");
  } catch (const ESDBException& e) {
    return "error " + std::to_string(static_cast<int>(e.Code())) + " " + e.what();
  }
}

class SqlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    temp_keeper_.DatabaseName = "TEMP";
    temp_keeper_.SetConnected(true);
    query_.owner = &window_;
  }
  void TearDown() override {
    processor_.reset();
    window_.FreeComponents();
    // No statement leaves a working table behind.
    EXPECT_EQ(TempTables(), "") << "tables left in TEMP";
    ReleaseSQLEngine();
  }

  // The working tables in TEMP, joined by blanks.
  std::string TempTables() {
    std::vector<std::string> names;
    temp_keeper_.ListTables(names);
    return Joined(names);
  }

  // A database component "club" of the window on the database file `path`, multi-user, made
  // the query's database (the query is then not in memory).
  TSDBDatabase& UseDiskDatabase(const std::string& path) {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName("club");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    query_.database_name = "club";
    query_.in_memory = false;
    query_.database = &db;
    return db;
  }

  // Creates MEMORY table `name` with `columns`; `keys` are unique (and primary when asked)
  // one-field indexes, `plain` non-unique ones ("A;B" for two fields).
  void CreateTable(const std::string& name, const std::vector<Column>& columns,
                   const std::vector<std::string>& keys = {},
                   const std::vector<std::string>& plain = {}) {
    TSDBTable table(nullptr);
    CreateTableOf(table, "MEMORY", name, columns, keys, plain);
  }

  // Creates table `name` of database `database` through `table` (a component of the session
  // that should own it); `keys` and `plain` as for CreateTable.
  static void CreateTableOf(TSDBTable& table, const std::string& database,
                            const std::string& name, const std::vector<Column>& columns,
                            const std::vector<std::string>& keys,
                            const std::vector<std::string>& plain) {
    table.SetDatabaseName(database);
    table.SetTableName(name);
    for (const Column& column : columns) {
      TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
      def->Name = column.name;
      def->DataType = column.type;
      def->Size = column.size;
    }
    int n = 0;
    for (const std::string& key : keys)
      table.AdvIndexDefs().Add("KEY" + std::to_string(++n), key, "", "", "", false,
                               TIndexOptions{TIndexOption::ixUnique});
    for (const std::string& fields : plain)
      table.AdvIndexDefs().Add("IDX" + std::to_string(++n), fields, "", "", "", false,
                               TIndexOptions{});
    table.CreateTable();
  }

  // `change` works on a closed component of the MEMORY table `name` in a session "other" of
  // its own, as another user of the database would.
  static void InOtherSession(const std::string& name,
                             const std::function<void(TSDBTable&)>& change) {
    TSDBSession other(nullptr);
    other.SetSessionName("other");
    other.SetActive(true);
    TSDBTable table(nullptr);
    table.SetSessionName("other");
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    change(table);
  }

  // Appends rows (values in column order; TSDBValue() is NULL).
  void Fill(const std::string& name, const std::vector<TSDBValues>& rows) {
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    table.Open();
    for (const TSDBValues& row : rows) table.AppendRecord(row);
    table.Close();
  }

  // Sale lines: AUTO, INV_NO, CUST_NO, PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, TOTAL, WARN_DATE,
  // STK_POST, P_BILL; key AUTO, an index on INV_NO.
  void CreateInvoiceLines() {
    CreateTable("invoice1",
                {{"AUTO", AT::kAutoInc},
                 {"INV_NO", AT::kString, 11},
                 {"CUST_NO", AT::kString, 15},
                 {"PRO_NO", AT::kString, 15},
                 {"PRO_NAME", AT::kString, 50},
                 {"PRO_QTY", AT::kFloat},
                 {"UNIT_PRICE", AT::kFloat},
                 {"TOTAL", AT::kFloat},
                 {"WARN_DATE", AT::kString, 10},
                 {"STK_POST", AT::kFloat},
                 {"P_BILL", AT::kString, 11}},
                {"AUTO"}, {"INV_NO"});
  }
  // A line: number, customer, product, name, quantity, price, date text, stock code, bill.
  static TSDBValues Line(const char* inv_no, const char* cust_no, const char* pro_no,
                         const char* name, double qty, double price, const char* date,
                         double stk_post, const char* p_bill = "") {
    return {TSDBValue(), inv_no, cust_no, pro_no, name, qty, price, qty * price, date,
            stk_post,   p_bill};
  }

  // Products: PRO_NO (key), PRO_NAME, PRO_GROUP, PRO_SPRICE, PRO_TOTAL, CUT_STOCK.
  void CreateProducts() {
    CreateTable("product",
                {{"PRO_NO", AT::kString, 15},
                 {"PRO_NAME", AT::kString, 50},
                 {"PRO_GROUP", AT::kString, 5},
                 {"PRO_SPRICE", AT::kFloat},
                 {"PRO_TOTAL", AT::kFloat},
                 {"CUT_STOCK", AT::kString, 1}},
                {"PRO_NO"});
  }
  // Products holding the first `count` (at most 4) of: P1 Pen A 10 100 1, P2 Ink A 25 40 1,
  // P3 Pad B 7.5 0 0, P4 Box NULL 3 12 1 (SPRICE and TOTAL after the group).
  void CreateFilledProducts(size_t count = 4) {
    CreateProducts();
    const std::vector<TSDBValues> rows = {{"P1", "Pen", "A", 10.0, 100.0, "1"},
                                          {"P2", "Ink", "A", 25.0, 40.0, "1"},
                                          {"P3", "Pad", "B", 7.5, 0.0, "0"},
                                          {"P4", "Box", TSDBValue(), 3.0, 12.0, "1"}};
    Fill("product", {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count)});
  }

  // Deletes MEMORY table `name` when it exists (the last result goes first).
  void DropIfThere(const std::string& name) {
    processor_.reset();
    if (!keeper_.TableExists(name)) return;
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    table.DeleteTable();
  }

  // A new processor for `sql` (the previous one, and its result, go first).
  TSDBSQLProcessor& Processor(const std::string& sql) {
    processor_.reset();
    processor_ = std::make_unique<TSDBSQLProcessor>(&query_);
    processor_->RequestLive = query_.request_live;
    processor_->SetSQLText(sql);
    return *processor_;
  }

  // The result of the processor's last execution, read through its result table.
  static Rows ReadResult(TSDBSQLProcessor& processor, TSDBLocalCursor* cursor) {
    Rows rows;
    rows.read_only = processor.ReadOnlyResult();
    if (cursor == nullptr) return rows;
    TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
    EXPECT_EQ(table.Cursor(), cursor);
    for (int32_t i = 0; i < table.FieldCount(); ++i)
      rows.columns.push_back(table.Fields(i).FieldName());
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<std::string> values;
      for (int32_t i = 0; i < table.FieldCount(); ++i)
        values.push_back(table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString());
      rows.rows.push_back(Joined(values, "|"));
    }
    return rows;
  }

  // Runs `sql` (parameters set by `params`) and reads the last statement's result.
  Rows Run(const std::string& sql, const std::function<void(TSDBSQLParams&)>& params = {}) {
    TSDBSQLProcessor& processor = Processor(sql);
    if (params) params(processor.Params());
    return ReadResult(processor, processor.ExecuteAndOpen());
  }
  // The rows of `sql` joined by blanks.
  std::string Text(const std::string& sql,
                   const std::function<void(TSDBSQLParams&)>& params = {}) {
    return Joined(Run(sql, params).rows);
  }

  // The outcome of `sql` (see Outcome) through a processor of its own, which is let go
  // after: a plan switched on or off between two calls is chosen anew.  The parameters are
  // those of `values` the text names; the rows are sorted unless `ordered`.
  std::string FreshOutcome(const std::string& sql, bool ordered,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string text = Outcome([&] {
      Rows rows = Run(sql, [&](TSDBSQLParams& p) {
        for (const auto& [name, value] : values)
          if (sql.find(":" + name) != std::string::npos) Param(p, name, value);
      });
      if (!ordered) std::sort(rows.rows.begin(), rows.rows.end());
      return rows;
    });
    processor_.reset();
    return text;
  }

  // Adds parameter `name` holding a text, an integer or a float.
  static void Param(TSDBSQLParams& params, const std::string& name, const std::string& text) {
    TSDBSQLParam& p = params.AddParam();
    p.SetName(name);
    p.SetAsString(text);
  }
  static void IntParam(TSDBSQLParams& params, const std::string& name, int32_t value) {
    TSDBSQLParam& p = params.AddParam();
    p.SetName(name);
    p.SetAsInteger(value);
  }

  TSDBDataAccess access_;
  TSDBLocalSession keeper_;       // keeps the MEMORY tables for the test
  TSDBLocalSession temp_keeper_;  // looks into TEMP
  TSDBComponentOwner window_;
  TestQuery query_;
  std::unique_ptr<TSDBSQLProcessor> processor_;
};

}  // namespace sdb::sql_test
