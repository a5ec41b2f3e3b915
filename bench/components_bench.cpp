// The data-access components as the club's windows use them, next to SQLite doing the same
// work in the same run: the query and table components over the sale lines.
//
// Table (a cut of the application's own): invoice1, 100k sale lines of about 20k documents:
// AUTO (key), INV_NO (indexed), PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, TOTAL.  The engine keeps
// it in MEMORY, SQLite in its in-memory database (disk files come with the disk tables).
// Operations, each a pair Sdb/Sqlite:
//   QueryLookup   the lines of 10k document numbers (some missing), as the printed layouts
//                 read them: " select * from Invoice1 where Inv_No =:mInv_No order by auto ",
//                 a TSDBQuery prepared once and reopened with a new parameter value for each
//                 number, the TOTAL of every line read (items: lookups); SQLite binds a
//                 prepared statement.  _Live asks for a live result (the table itself).
// Every run checks its count of lines and their sum against the rows generated here.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/local_session.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"

namespace {

using bench::Check;
using bench::SameTotal;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;
using AT = sdb::TSDBAdvancedFieldType;

// ---------------------------------------------------------------------------------------------
// Data.

constexpr int kLineCount = 100000;
constexpr int kProductCount = 5000;
constexpr int kLookupCount = 10000;

std::string Code(const char* prefix, int number, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
  return text;
}

struct Line {
  std::string inv_no, pro_no, pro_name;
  double qty, price, total;
};

struct Data {
  std::vector<Line> lines;
  std::vector<std::string> lookups;  // document numbers, some missing
  int lookup_lines = 0;              // lines of all lookups together
  double lookup_total = 0;
};

const Data& Rows() {
  static const Data data = [] {
    std::mt19937 random(2567);
    Data d;
    int document = 0;
    while (static_cast<int>(d.lines.size()) < kLineCount) {
      ++document;
      const int count = 1 + static_cast<int>(random() % 9);
      for (int line = 0; line < count && static_cast<int>(d.lines.size()) < kLineCount; ++line) {
        const int product = static_cast<int>(random() % kProductCount);
        const double qty = 1 + static_cast<double>(random() % 20);
        const double price = 5.0 + product % 300;
        d.lines.push_back({Code("SA001", document, 6), Code("P", product, 6),
                           "Product " + std::to_string(product), qty, price, qty * price});
      }
    }
    std::map<std::string, std::pair<int, double>> by_document;
    for (const Line& l : d.lines) {
      auto& [count, total] = by_document[l.inv_no];
      ++count;
      total += l.total;
    }
    for (int i = 0; i < kLookupCount; ++i) {
      d.lookups.push_back(Code("SA001", 1 + static_cast<int>(random() % (document + 500)), 6));
      auto found = by_document.find(d.lookups.back());
      if (found == by_document.end()) continue;
      d.lookup_lines += found->second.first;
      d.lookup_total += found->second.second;
    }
    return d;
  }();
  return data;
}

// ---------------------------------------------------------------------------------------------
// Engine half: the data-access layer with the MEMORY table, read through a query component.

class Engine {
 public:
  Engine() {
    sdb::InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("invoice1");
    const struct {
      const char* name;
      AT type;
      int32_t size;
    } columns[] = {{"AUTO", AT::kAutoInc, 0},     {"INV_NO", AT::kString, 11},
                   {"PRO_NO", AT::kString, 15},   {"PRO_NAME", AT::kString, 50},
                   {"PRO_QTY", AT::kFloat, 0},    {"UNIT_PRICE", AT::kFloat, 0},
                   {"TOTAL", AT::kFloat, 0}};
    for (const auto& c : columns) {
      sdb::TSDBAdvFieldDef* def = table.AdvFieldDefs().Add();
      def->Name = c.name;
      def->DataType = c.type;
      def->Size = c.size;
    }
    table.AdvIndexDefs().Add("KEY", "AUTO", "", "", "", false,
                             sdb::TIndexOptions{sdb::TIndexOption::ixUnique});
    table.AdvIndexDefs().Add("BYINV", "INV_NO", "", "", "", false, sdb::TIndexOptions{});
    table.CreateTable();
    table.Open();
    for (const Line& l : Rows().lines)
      table.AppendRecord({sdb::TSDBValue(), l.inv_no, l.pro_no, l.pro_name, l.qty, l.price,
                          l.total});
    table.Close();
  }

 private:
  sdb::TSDBDataAccess access_;
  sdb::TSDBLocalSession keeper_;
};

void EngineShared() {
  static Engine* engine = new Engine();  // lives to the end of the program
  (void)engine;
}

void QueryLookup(benchmark::State& state, bool live) {
  EngineShared();
  sdb::TSDBQuery query(nullptr);
  query.SetDatabaseName("MEMORY");
  query.RequestLive = live;
  query.SetSQL(" select * from Invoice1 where Inv_No =:mInv_No order by auto ");
  query.Prepare();
  sdb::TSDBQueryParam& number = query.ParamByName("mInv_No");
  const Data& d = Rows();
  for (auto _ : state) {
    int lines = 0;
    double total = 0;
    for (const std::string& key : d.lookups) {
      query.Close();
      number.SetAsString(key);
      query.Open();
      sdb::TSDBField& line_total = query.FieldByName("TOTAL");
      for (; !query.Eof(); query.Next()) {
        ++lines;
        total += line_total.AsFloat();
      }
    }
    Check(state, lines == d.lookup_lines && SameTotal(total, d.lookup_total),
          "lookups differ");
  }
  query.Close();
  query.UnPrepare();
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Sdb_QueryLookup(benchmark::State& state) { QueryLookup(state, false); }

void BM_Sdb_QueryLookup_Live(benchmark::State& state) { QueryLookup(state, true); }

// ---------------------------------------------------------------------------------------------
// SQLite half.

sqlite3* SqliteShared() {
  static SqliteDb db = [] {
    SqliteDb created = bench::SqliteOpenMemory();
    sqlite3* db = created.get();
    SqliteExec(db,
               "CREATE TABLE invoice1(AUTO INTEGER PRIMARY KEY, INV_NO CHAR(11), "
               "PRO_NO CHAR(15), PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, "
               "TOTAL DOUBLE);"
               "CREATE INDEX invoice1_inv ON invoice1(INV_NO);"
               "BEGIN");
    sqlite3_stmt* s = SqlitePrepare(db, "INSERT INTO invoice1 VALUES(NULL,?,?,?,?,?,?)");
    for (const Line& l : Rows().lines) {
      bench::SqliteBindText(s, 1, l.inv_no);
      bench::SqliteBindText(s, 2, l.pro_no);
      bench::SqliteBindText(s, 3, l.pro_name);
      sqlite3_bind_double(s, 4, l.qty);
      sqlite3_bind_double(s, 5, l.price);
      sqlite3_bind_double(s, 6, l.total);
      bench::SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    SqliteExec(db, "COMMIT; ANALYZE");
    return created;
  }();
  return db.get();
}

void BM_Sqlite_QueryLookup(benchmark::State& state) {
  sqlite3_stmt* query =
      SqlitePrepare(SqliteShared(), "SELECT * FROM invoice1 WHERE INV_NO = ?1 ORDER BY AUTO");
  const Data& d = Rows();
  for (auto _ : state) {
    int lines = 0;
    double total = 0;
    for (const std::string& key : d.lookups) {
      sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      while (sqlite3_step(query) == SQLITE_ROW) {
        ++lines;
        total += sqlite3_column_double(query, 6);
      }
      sqlite3_reset(query);
    }
    Check(state, lines == d.lookup_lines && SameTotal(total, d.lookup_total), "lookups differ");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

// Pairs registered side by side so the report reads ours, then SQLite, per operation.
BENCHMARK(BM_Sdb_QueryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_QueryLookup_Live)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_QueryLookup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
