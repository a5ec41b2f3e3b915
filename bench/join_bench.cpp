// Statements over several tables from the club's reports: the engine's statement processor over
// MEMORY tables next to SQLite's in-memory database, on the same rows, in the same run.
//
// Tables (cuts of the application's own):
//   invoice   20k document headers over two Buddhist-era years: INV_NO (key), INV_DATE as the
//             application's text date "dd/mm/yyyy", CUST_NO, SALE_NO (55 codes, of which 50
//             are salespeople), TOTAL
//   invoice1  100k sale lines of those headers: INV_NO, LINE_NO, PRO_NO, PRO_QTY, PRICE (the
//             line amount); unique index (INV_NO, LINE_NO)
//   sale      50 salespeople: SALE_NO (key), SALE_NAME, SALE_COM
// Operations, each a pair Engine/Sqlite, the engine run as a query with its default read-only
// result (a working table of TEMP):
//   HeaderLinesJoin         every line with its header's date, in the application's
//                           comma-and-WHERE form "select invoice.inv_date, invoice1.* from
//                           invoice, invoice1 where invoice.inv_no = invoice1.inv_no"
//                           (items: lines)
//   HeaderLinesJoinMonth    the same restricted to one month by the text-date key
//                           substring(..)+substring(..)+substring(..) between :mBegin and :mEnd
//                           (items: lines)
//   LeftJoin                every header with its salesperson, "select * from invoice left
//                           outer join sale on invoice.sale_no = sale.sale_no" (items: headers)
// The same three again over files (...Disk): the engine's tables in a database file opened for
// several users, each filled in one transaction, beside SQLite's database file (both in the
// benchmarks' file folder, bench_support.h).
// Every run checks its row count and a column sum against the rows generated here.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "engine_bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/local_session.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "engine/sql/sql_processor.h"
#include "engine/storage/core/sdb_variant.h"

namespace {

using bench::Check;
using bench::Code;
using bench::Column;
using bench::CreateTableIn;
using bench::RunAndSum;
using bench::SqliteSum;
using bench::SameTotal;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;
using AT = sdb::TSDBAdvancedFieldType;

// ---------------------------------------------------------------------------------------------
// Data.

constexpr int kHeaderCount = 20000;
constexpr int kLineCount = 100000;
constexpr int kSalespeople = 50;
constexpr int kSaleCodes = 55;  // codes on headers; the last five have no salesperson
constexpr const char* kMonthBegin = "25670301";
constexpr const char* kMonthEnd = "25670331";

struct Header {
  std::string inv_no, inv_date, cust_no, sale_no;
  double total;
  std::string key;  // yyyymmdd of the date
};
struct Line {
  std::string inv_no, pro_no;
  int32_t line_no;
  double qty, amount;
};
struct Salesperson {
  std::string sale_no, sale_name;
  double commission;
};

struct Data {
  std::vector<Header> headers;
  std::vector<Line> lines;
  std::vector<Salesperson> sale;
};

const Data& Rows() {
  static const Data data = [] {
    std::mt19937 random(2567);
    Data d;
    for (int s = 0; s < kSalespeople; ++s)
      d.sale.push_back({Code("S", s, 3), "Salesperson " + std::to_string(s), 1.0 + s % 7});
    for (int h = 0; h < kHeaderCount; ++h) {
      const int year = 2566 + static_cast<int>(random() % 2);
      const int month = 1 + static_cast<int>(random() % 12);
      const int day = 1 + static_cast<int>(random() % 28);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
      char key[16];
      std::snprintf(key, sizeof key, "%04d%02d%02d", year, month, day);
      d.headers.push_back({Code("SA001", h + 1, 6), date, Code("C", h % 700, 5),
                           Code("S", static_cast<int>(random() % kSaleCodes), 3),
                           10.0 + static_cast<double>(random() % 1000), key});
    }
    // Five lines a header, in an order that is not the headers'.
    for (int i = 0; i < kLineCount; ++i) {
      const int header = static_cast<int>((static_cast<int64_t>(i) * 7919) % kHeaderCount);
      const double qty = 1 + static_cast<double>(random() % 20);
      d.lines.push_back({d.headers[static_cast<size_t>(header)].inv_no,
                         Code("P", static_cast<int>(random() % 5000), 6), i / kHeaderCount + 1,
                         qty, qty * (5.0 + static_cast<double>(random() % 300))});
    }
    return d;
  }();
  return data;
}

struct Expected {
  int lines = 0;
  double amount = 0;
  int month_lines = 0;
  double month_amount = 0;
  int headers = 0;
  double commission = 0;  // of the headers whose salesperson exists
};

const Expected& Answers() {
  static const Expected expected = [] {
    const Data& d = Rows();
    Expected e;
    std::map<std::string, const Header*> by_no;
    for (const Header& h : d.headers) by_no[h.inv_no] = &h;
    for (const Line& l : d.lines) {
      ++e.lines;
      e.amount += l.amount;
      const Header& h = *by_no[l.inv_no];
      if (h.key >= kMonthBegin && h.key <= kMonthEnd) {
        ++e.month_lines;
        e.month_amount += l.amount;
      }
    }
    std::map<std::string, double> commission;
    for (const Salesperson& s : d.sale) commission[s.sale_no] = s.commission;
    for (const Header& h : d.headers) {
      ++e.headers;
      auto found = commission.find(h.sale_no);
      if (found != commission.end()) e.commission += found->second;
    }
    return e;
  }();
  return expected;
}

// ---------------------------------------------------------------------------------------------
// Engine half: the data-access layer with MEMORY tables, and a database file, queried through a
// statement processor.

// The three tables in `database` (of `owner`); with `db`, each table is filled in one
// transaction of it.
void CreateClubTables(sdb::TSDBComponentOwner* owner, const char* database, sdb::TSDBDatabase* db) {
  const Data& d = Rows();
  auto in_transaction = [db](auto append) {
    return [db, append](sdb::TSDBTable& t) {
      if (db != nullptr) db->StartTransaction();
      append(t);
      if (db != nullptr) db->Commit(true);
    };
  };
  CreateTableIn(owner, database, "invoice",
                {{"INV_NO", AT::kString, 11},
                 {"INV_DATE", AT::kString, 10},
                 {"CUST_NO", AT::kString, 15},
                 {"SALE_NO", AT::kString, 5},
                 {"TOTAL", AT::kFloat, 0}},
                {{"KEY", "INV_NO", true}}, in_transaction([&](sdb::TSDBTable& t) {
                  for (const Header& h : d.headers)
                    t.AppendRecord({h.inv_no, h.inv_date, h.cust_no, h.sale_no, h.total});
                }));
  CreateTableIn(owner, database, "invoice1",
                {{"INV_NO", AT::kString, 11},
                 {"LINE_NO", AT::kInteger, 0},
                 {"PRO_NO", AT::kString, 15},
                 {"PRO_QTY", AT::kFloat, 0},
                 {"PRICE", AT::kFloat, 0}},
                {{"KEY", "INV_NO;LINE_NO", true}}, in_transaction([&](sdb::TSDBTable& t) {
                  for (const Line& l : d.lines)
                    t.AppendRecord({l.inv_no, l.line_no, l.pro_no, l.qty, l.amount});
                }));
  CreateTableIn(owner, database, "sale",
                {{"SALE_NO", AT::kString, 5},
                 {"SALE_NAME", AT::kString, 80},
                 {"SALE_COM", AT::kFloat, 0}},
                {{"KEY", "SALE_NO", true}}, in_transaction([&](sdb::TSDBTable& t) {
                  for (const Salesperson& s : d.sale)
                    t.AppendRecord({s.sale_no, s.sale_name, s.commission});
                }));
}

class Engine {
 public:
  Engine() {
    sdb::InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    CreateClubTables(nullptr, "MEMORY", nullptr);
  }

  std::unique_ptr<sdb::TSDBSQLProcessor> Processor(const char* sql) {
    auto processor = std::make_unique<sdb::TSDBSQLProcessor>(&query_);
    processor->SetSQLText(sql);
    return processor;
  }

 private:
  sdb::TSDBDataAccess access_;
  sdb::TSDBLocalSession keeper_;
  bench::MemoryQuery query_;
};

// The same tables in a new database file "club" (bench file "join.sdb"), opened as the
// program opens its file, for several users.
class DiskEngine : public sdb::ISDBQueryContext {
 public:
  DiskEngine();

  std::unique_ptr<sdb::TSDBSQLProcessor> Processor(const char* sql) {
    auto processor = std::make_unique<sdb::TSDBSQLProcessor>(this);
    processor->SetSQLText(sql);
    return processor;
  }

  sdb::TSDBComponentOwner* QueryOwner() override { return &window_; }
  std::string QueryDatabaseName() const override { return "club"; }
  std::string QuerySessionName() const override { return ""; }
  bool QueryInMemory() const override { return false; }
  bool QueryRequestLive() const override { return false; }
  sdb::TSDBDatabase* QueryDatabase() override { return db_; }

 private:
  sdb::TSDBComponentOwner window_;
  sdb::TSDBDatabase* db_ = nullptr;
};

Engine& EngineShared() {
  static Engine* engine = new Engine();  // lives to the end of the program
  return *engine;
}

DiskEngine::DiskEngine() {
  EngineShared();  // the data-access layer and the SQL engine
  db_ = &window_.Create<sdb::TSDBDatabase>();
  const std::string file = bench::BenchFile("join.sdb");
  std::remove(file.c_str());
  db_->SetDatabaseName("club");
  db_->SetDatabaseFileName(file);
  db_->MultiUser = true;
  db_->CreateDatabase();
  db_->Open();
  CreateClubTables(&window_, "club", db_);
}

DiskEngine& DiskShared() {
  static DiskEngine* engine = new DiskEngine();  // lives to the end of the program
  return *engine;
}

void SetMonth(sdb::TSDBSQLProcessor& processor) {
  processor.Params().Clear();
  for (auto [name, value] : {std::pair{"mBegin", kMonthBegin}, std::pair{"mEnd", kMonthEnd}}) {
    sdb::TSDBSQLParam& p = processor.Params().AddParam();
    p.SetName(name);
    p.SetAsString(value);
  }
}

// Result columns: INV_DATE, then the line's INV_NO_1, LINE_NO, PRO_NO, PRO_QTY, PRICE.
constexpr int kEngineAmountColumn = 5;

using MakeProcessor = std::unique_ptr<sdb::TSDBSQLProcessor> (*)(const char* sql);

std::unique_ptr<sdb::TSDBSQLProcessor> InMemory(const char* sql) {
  return EngineShared().Processor(sql);
}
std::unique_ptr<sdb::TSDBSQLProcessor> OnDisk(const char* sql) {
  return DiskShared().Processor(sql);
}

void EngineHeaderLinesJoin(benchmark::State& state, MakeProcessor make) {
  auto processor = make(
      "select invoice.inv_date, invoice1.* from invoice, invoice1 "
      "where invoice.inv_no = invoice1.inv_no");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [rows, amount] = RunAndSum(*processor, kEngineAmountColumn);
    Check(state, rows == e.lines && SameTotal(amount, e.amount), "join differs");
  }
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void EngineHeaderLinesJoinMonth(benchmark::State& state, MakeProcessor make) {
  auto processor = make(
      "select invoice.inv_date, invoice1.* from invoice, invoice1 "
      "where invoice.inv_no = invoice1.inv_no "
      " and substring(inv_date from 7 for 4)+ substring(inv_date from 4 for 2)+ "
      " substring(inv_date from 1 for 2)  between :mBegin and :mEnd ");
  const Expected& e = Answers();
  for (auto _ : state) {
    SetMonth(*processor);
    const auto [rows, amount] = RunAndSum(*processor, kEngineAmountColumn);
    Check(state, rows == e.month_lines && SameTotal(amount, e.month_amount), "month differs");
  }
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void EngineLeftJoin(benchmark::State& state, MakeProcessor make) {
  // Columns: the header's five, then SALE_NO_1, SALE_NAME, SALE_COM.
  auto processor =
      make("select * from invoice left outer join sale on invoice.sale_no = sale.sale_no");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [rows, commission] = RunAndSum(*processor, 7);
    Check(state, rows == e.headers && SameTotal(commission, e.commission), "left join differs");
  }
  state.SetItemsProcessed(state.iterations() * kHeaderCount);
}

void BM_Engine_HeaderLinesJoin(benchmark::State& state) { EngineHeaderLinesJoin(state, InMemory); }
void BM_Engine_HeaderLinesJoinMonth(benchmark::State& state) {
  EngineHeaderLinesJoinMonth(state, InMemory);
}
void BM_Engine_LeftJoin(benchmark::State& state) { EngineLeftJoin(state, InMemory); }
void BM_Engine_HeaderLinesJoinDisk(benchmark::State& state) { EngineHeaderLinesJoin(state, OnDisk); }
void BM_Engine_HeaderLinesJoinMonthDisk(benchmark::State& state) {
  EngineHeaderLinesJoinMonth(state, OnDisk);
}
void BM_Engine_LeftJoinDisk(benchmark::State& state) { EngineLeftJoin(state, OnDisk); }

// ---------------------------------------------------------------------------------------------
// SQLite half.

// The three tables filled into an empty database.
SqliteDb FillSqlite(SqliteDb created) {
  {
    sqlite3* db = created.get();
    SqliteExec(db,
               "CREATE TABLE invoice(INV_NO CHAR(11) PRIMARY KEY, INV_DATE CHAR(10), "
               "CUST_NO CHAR(15), SALE_NO CHAR(5), TOTAL DOUBLE);"
               "CREATE TABLE invoice1(INV_NO CHAR(11), LINE_NO INTEGER, PRO_NO CHAR(15), "
               "PRO_QTY DOUBLE, PRICE DOUBLE);"
               "CREATE UNIQUE INDEX invoice1_key ON invoice1(INV_NO, LINE_NO);"
               "CREATE TABLE sale(SALE_NO CHAR(5) PRIMARY KEY, SALE_NAME VARCHAR(80), "
               "SALE_COM DOUBLE);"
               "BEGIN");
    const Data& d = Rows();
    using bench::SqliteBindText;
    using bench::SqliteStepDone;
    sqlite3_stmt* s = SqlitePrepare(db, "INSERT INTO invoice VALUES(?,?,?,?,?)");
    for (const Header& h : d.headers) {
      SqliteBindText(s, 1, h.inv_no);
      SqliteBindText(s, 2, h.inv_date);
      SqliteBindText(s, 3, h.cust_no);
      SqliteBindText(s, 4, h.sale_no);
      sqlite3_bind_double(s, 5, h.total);
      SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(db, "INSERT INTO invoice1 VALUES(?,?,?,?,?)");
    for (const Line& l : d.lines) {
      SqliteBindText(s, 1, l.inv_no);
      sqlite3_bind_int(s, 2, l.line_no);
      SqliteBindText(s, 3, l.pro_no);
      sqlite3_bind_double(s, 4, l.qty);
      sqlite3_bind_double(s, 5, l.amount);
      SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(db, "INSERT INTO sale VALUES(?,?,?)");
    for (const Salesperson& p : d.sale) {
      SqliteBindText(s, 1, p.sale_no);
      SqliteBindText(s, 2, p.sale_name);
      sqlite3_bind_double(s, 3, p.commission);
      SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    SqliteExec(db, "COMMIT; ANALYZE");
  }
  return created;
}

sqlite3* SqliteShared() {
  static SqliteDb db = FillSqlite(bench::SqliteOpenMemory());
  return db.get();
}

// The same in a database file beside the engine's.
sqlite3* SqliteFileShared() {
  static SqliteDb db = [] {
    const std::string file = bench::BenchFile("join.db");
    std::remove(file.c_str());
    sqlite3* opened = nullptr;
    if (sqlite3_open(file.c_str(), &opened) != SQLITE_OK) std::abort();
    return FillSqlite(SqliteDb(opened));
  }();
  return db.get();
}


void SqliteHeaderLinesJoin(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT invoice.INV_DATE, invoice1.* FROM invoice, invoice1 "
      "WHERE invoice.INV_NO = invoice1.INV_NO");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [rows, amount] = SqliteSum(query, kEngineAmountColumn);
    Check(state, rows == e.lines && SameTotal(amount, e.amount), "join differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void SqliteHeaderLinesJoinMonth(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT invoice.INV_DATE, invoice1.* FROM invoice, invoice1 "
      "WHERE invoice.INV_NO = invoice1.INV_NO AND substr(INV_DATE, 7, 4) || "
      "substr(INV_DATE, 4, 2) || substr(INV_DATE, 1, 2) BETWEEN ?1 AND ?2");
  const Expected& e = Answers();
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, kMonthBegin, -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, kMonthEnd, -1, SQLITE_STATIC);
    const auto [rows, amount] = SqliteSum(query, kEngineAmountColumn);
    Check(state, rows == e.month_lines && SameTotal(amount, e.month_amount), "month differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void SqliteLeftJoin(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT * FROM invoice LEFT OUTER JOIN sale ON invoice.SALE_NO = sale.SALE_NO");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [rows, commission] = SqliteSum(query, 7);
    Check(state, rows == e.headers && SameTotal(commission, e.commission), "left join differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kHeaderCount);
}

void BM_Sqlite_HeaderLinesJoin(benchmark::State& state) {
  SqliteHeaderLinesJoin(state, SqliteShared());
}
void BM_Sqlite_HeaderLinesJoinMonth(benchmark::State& state) {
  SqliteHeaderLinesJoinMonth(state, SqliteShared());
}
void BM_Sqlite_LeftJoin(benchmark::State& state) { SqliteLeftJoin(state, SqliteShared()); }
void BM_Sqlite_HeaderLinesJoinDisk(benchmark::State& state) {
  SqliteHeaderLinesJoin(state, SqliteFileShared());
}
void BM_Sqlite_HeaderLinesJoinMonthDisk(benchmark::State& state) {
  SqliteHeaderLinesJoinMonth(state, SqliteFileShared());
}
void BM_Sqlite_LeftJoinDisk(benchmark::State& state) { SqliteLeftJoin(state, SqliteFileShared()); }

BENCHMARK(BM_Engine_HeaderLinesJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_HeaderLinesJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_HeaderLinesJoinMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_HeaderLinesJoinMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LeftJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LeftJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_HeaderLinesJoinDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_HeaderLinesJoinDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_HeaderLinesJoinMonthDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_HeaderLinesJoinMonthDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LeftJoinDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LeftJoinDisk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
