// SELECT statements of the club's windows and reports: the engine's statement processor over
// MEMORY tables next to SQLite's in-memory database, and over a database file next to SQLite's
// file database, on the same rows, in the same run.
//
// Tables (cuts of the application's own):
//   invoice1  100k sale lines: INV_NO, LINE_NO, PRO_NO (5k products), PRO_NAME, PRO_QTY, PRICE
//             (the line amount); unique index (INV_NO, LINE_NO), index PRO_NO
//   invoice   20k document headers over two Buddhist-era years: INV_NO (key), INV_DATE as the
//             application's text date "dd/mm/yyyy", CUST_NO, TOTAL
//   bank      50k account movements: AUTO (key), CUST_NO, TRAN_DATE date-time (indexed), AMOUNT
//   product   5k products: PRO_NO (key), PRO_NAME, PRO_SPRICE
// Operations, each a pair Engine/Sqlite, the engine run as a query with its default read-only
// result (the result is a working table of TEMP):
//   SalesSummary        sale lines grouped by product: SUM of quantity and amount, COUNT(*),
//                       ordered by the quantity sum (items: sale lines)
//   DateRange_TextKey   one month of headers by the text-date key
//                       substring(..)+substring(..)+substring(..) between :mBegin and :mEnd
//                       (items: headers)
//   DateRange_Indexed   one month of movements by the indexed TRAN_DATE, in date order
//                       (items: movements); as the statement window writes it, BETWEEN, and
//                       (_GeLe) with ">=" and "<=", which the index serves as a key range
//   KeyLookup           10k runs of a select by product key, a new parameter each time; the
//                       engine lexes and parses each run, SQLite binds a prepared statement
//                       (items: lookups); _Live asks for a live result, which is the table
//                       itself rather than a working table
// The File_ pairs run the same operations on files in SDB_BENCH_DIR (default: bench-data in
// the build folder, on a real disk rather than tmpfs): the engine's database file "select.sdb"
// opened multi-user as the club's workstations open data.sdb, against SQLite's "select.db"
// with journal_mode=DELETE and synchronous=FULL.  Both files are made anew at start-up, the
// rows loaded in transactions.
// Every run checks its answer against the rows generated here.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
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
#include "engine/access/component.h"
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
using bench::SameTotal;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;
using AT = sdb::TSDBAdvancedFieldType;

// ---------------------------------------------------------------------------------------------
// Data.

constexpr int kLineCount = 100000;
constexpr int kProductCount = 5000;
constexpr int kHeaderCount = 20000;
constexpr int kMovementCount = 50000;
constexpr int kLookupCount = 10000;
constexpr double kDayZero = 46023;  // 2026-01-01 as a platform date-time (days since 1899-12-30)

struct Line {
  std::string inv_no, pro_no, pro_name;
  int32_t line_no;
  double qty, amount;
};
struct Header {
  std::string inv_no, inv_date, cust_no;
  double total;
  std::string key;  // yyyymmdd of the date
};
struct Movement {
  int32_t auto_no;
  std::string cust_no;
  double tran_date, amount;
};
struct Product {
  std::string pro_no, pro_name;
  double price;
};

struct Data {
  std::vector<Line> lines;
  std::vector<Header> headers;
  std::vector<Movement> movements;
  std::vector<Product> products;
  std::vector<std::string> lookups;  // product keys, some missing
};

const Data& Rows() {
  static const Data data = [] {
    std::mt19937 random(2567);
    Data d;
    for (int p = 0; p < kProductCount; ++p)
      d.products.push_back({Code("P", p, 6), "Product " + std::to_string(p), 5.0 + p % 300});
    int document = 0;
    while (static_cast<int>(d.lines.size()) < kLineCount) {
      ++document;
      const int count = 1 + static_cast<int>(random() % 9);
      for (int line = 1; line <= count && static_cast<int>(d.lines.size()) < kLineCount; ++line) {
        const Product& product = d.products[random() % kProductCount];
        const double qty = 1 + static_cast<double>(random() % 20);
        d.lines.push_back({Code("SA001", document, 6), product.pro_no, product.pro_name, line,
                           qty, qty * product.price});
      }
    }
    for (int h = 0; h < kHeaderCount; ++h) {
      const int year = 2566 + static_cast<int>(random() % 2);
      const int month = 1 + static_cast<int>(random() % 12);
      const int day = 1 + static_cast<int>(random() % 28);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
      char key[16];
      std::snprintf(key, sizeof key, "%04d%02d%02d", year, month, day);
      d.headers.push_back({Code("SA001", h + 1, 6), date, Code("C", h % 700, 5),
                           10.0 + static_cast<double>(random() % 1000), key});
    }
    for (int m = 0; m < kMovementCount; ++m)
      d.movements.push_back({m + 1, Code("C", m % 700, 5),
                             kDayZero + static_cast<double>(random() % 730) +
                                 static_cast<double>(random() % 86400) / 86400.0,
                             static_cast<double>(random() % 5000)});
    for (int i = 0; i < kLookupCount; ++i)
      d.lookups.push_back(Code("P", static_cast<int>(random() % (kProductCount + 500)), 6));
    return d;
  }();
  return data;
}

// The ranges and the reference answers.
constexpr const char* kMonthBegin = "25670301";
constexpr const char* kMonthEnd = "25670331";
constexpr double kRangeBegin = kDayZero + 90;  // a month of movements
constexpr double kRangeEnd = kDayZero + 120;

struct Expected {
  int groups = 0;
  double sales = 0;
  int month_headers = 0;
  double month_total = 0;
  int range_movements = 0;
  double range_amount = 0;
  int lookups_found = 0;
};

const Expected& Answers() {
  static const Expected expected = [] {
    const Data& d = Rows();
    Expected e;
    std::map<std::string, int> groups;
    for (const Line& line : d.lines) {
      ++groups[line.pro_no];
      e.sales += line.amount;
    }
    e.groups = static_cast<int>(groups.size());
    for (const Header& h : d.headers)
      if (h.key >= kMonthBegin && h.key <= kMonthEnd) {
        ++e.month_headers;
        e.month_total += h.total;
      }
    for (const Movement& m : d.movements)
      if (m.tran_date >= kRangeBegin && m.tran_date <= kRangeEnd) {
        ++e.range_movements;
        e.range_amount += m.amount;
      }
    for (const std::string& key : d.lookups) e.lookups_found += key < Code("P", kProductCount, 6);
    return e;
  }();
  return expected;
}

// ---------------------------------------------------------------------------------------------
// Engine half: the data-access layer with MEMORY tables, queried through a statement processor.

// The query of the benchmark: over "MEMORY", or over the database component of a file.
class BenchQuery : public sdb::ISDBQueryContext {
 public:
  sdb::TSDBComponentOwner* QueryOwner() override { return owner; }
  std::string QueryDatabaseName() const override { return database_name; }
  std::string QuerySessionName() const override { return ""; }
  bool QueryInMemory() const override { return database == nullptr; }
  bool QueryRequestLive() const override { return false; }
  sdb::TSDBDatabase* QueryDatabase() override { return database; }

  sdb::TSDBComponentOwner* owner = nullptr;
  std::string database_name = "MEMORY";
  sdb::TSDBDatabase* database = nullptr;
};

using bench::Column;
using bench::Index;

class Engine {
 public:
  // Over MEMORY tables when `file` is empty, else over a new database file at `file`.
  explicit Engine(const std::string& file) {
    sdb::InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    if (!file.empty()) {
      std::remove(file.c_str());
      sdb::TSDBDatabase& db = owner_.Create<sdb::TSDBDatabase>();
      db.SetDatabaseName("bench");
      db.SetDatabaseFileName(file);
      db.MultiUser = true;
      db.CreateDatabase();
      db.Open();
      query_.owner = &owner_;
      query_.database_name = "bench";
      query_.database = &db;
    }
    const Data& d = Rows();
    Create("invoice1",
           {{"INV_NO", AT::kString, 11},
            {"LINE_NO", AT::kInteger, 0},
            {"PRO_NO", AT::kString, 15},
            {"PRO_NAME", AT::kString, 50},
            {"PRO_QTY", AT::kFloat, 0},
            {"PRICE", AT::kFloat, 0}},
           {{"KEY", "INV_NO;LINE_NO", true}, {"BYPRO", "PRO_NO", false}},
           [&](Appender& t) {
             for (const Line& l : d.lines)
               t.AppendRecord({l.inv_no, l.line_no, l.pro_no, l.pro_name, l.qty, l.amount});
           });
    Create("invoice",
           {{"INV_NO", AT::kString, 11},
            {"INV_DATE", AT::kString, 10},
            {"CUST_NO", AT::kString, 15},
            {"TOTAL", AT::kFloat, 0}},
           {{"KEY", "INV_NO", true}}, [&](Appender& t) {
             for (const Header& h : d.headers)
               t.AppendRecord({h.inv_no, h.inv_date, h.cust_no, h.total});
           });
    Create("bank",
           {{"AUTO", AT::kInteger, 0},
            {"CUST_NO", AT::kString, 15},
            {"TRAN_DATE", AT::kDateTime, 0},
            {"AMOUNT", AT::kFloat, 0}},
           {{"KEY", "AUTO", true}, {"BYDATE", "TRAN_DATE", false}}, [&](Appender& t) {
             for (const Movement& m : d.movements)
               t.AppendRecord({m.auto_no, m.cust_no, sdb::TSDBValue::DateTime(m.tran_date),
                               m.amount});
           });
    Create("product",
           {{"PRO_NO", AT::kString, 15}, {"PRO_NAME", AT::kString, 50}, {"PRO_SPRICE", AT::kFloat, 0}},
           {{"KEY", "PRO_NO", true}}, [&](Appender& t) {
             for (const Product& p : d.products) t.AppendRecord({p.pro_no, p.pro_name, p.price});
           });
  }

  // A processor of the benchmark's query holding `sql`.
  std::unique_ptr<sdb::TSDBSQLProcessor> Processor(const char* sql) {
    auto processor = std::make_unique<sdb::TSDBSQLProcessor>(&query_);
    processor->SetSQLText(sql);
    return processor;
  }


 private:
  // The rows of a file go in transactions of a few thousand.
  class Appender {
   public:
    Appender(sdb::TSDBTable& table, sdb::TSDBDatabase* database)
        : table_(table), database_(database) {
      if (database_ != nullptr) database_->StartTransaction();
    }
    ~Appender() {
      if (database_ != nullptr) database_->Commit(true);
    }
    void AppendRecord(const sdb::TSDBValues& values) {
      table_.AppendRecord(values);
      if (database_ != nullptr && ++count_ % 5000 == 0) {
        database_->Commit(true);
        database_->StartTransaction();
      }
    }

   private:
    sdb::TSDBTable& table_;
    sdb::TSDBDatabase* database_;
    int count_ = 0;
  };

  template <class FillRows>
  void Create(const char* name, const std::vector<Column>& columns,
              const std::vector<Index>& indexes, FillRows fill) {
    bench::CreateTableIn(query_.owner, query_.database_name.c_str(), name, columns, indexes,
                         [&](sdb::TSDBTable& table) {
                           Appender appender(table, query_.database);
                           fill(appender);
                         });
  }

  sdb::TSDBDataAccess access_;
  sdb::TSDBLocalSession keeper_;
  sdb::TSDBComponentOwner owner_;
  BenchQuery query_;
};

Engine& EngineShared() {
  static Engine* engine = new Engine("");  // lives to the end of the program
  return *engine;
}

Engine& EngineFile() {
  static Engine* engine = new Engine(bench::BenchFile("select.sdb"));
  return *engine;
}

void EngineSalesSummary(benchmark::State& state, Engine& engine) {
  auto processor = engine.Processor(
      "select pro_no, sum(pro_qty) q, sum(price) a, count(*) n from invoice1 "
      "group by pro_no order by 2");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [groups, sales] = bench::RunAndSum(*processor, 2);
    Check(state, groups == e.groups && SameTotal(sales, e.sales), "sales summary differs");
  }
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void EngineDateRangeTextKey(benchmark::State& state, Engine& engine) {
  auto processor = engine.Processor(
      " select inv_no, cust_no, total from invoice "
      " where substring(inv_date from 7 for 4)+ substring(inv_date from 4 for 2)+ "
      " substring(inv_date from 1 for 2)  between :mBegin and :mEnd ");
  const Expected& e = Answers();
  for (auto _ : state) {
    processor->Params().Clear();
    for (auto [name, value] : {std::pair{"mBegin", kMonthBegin}, std::pair{"mEnd", kMonthEnd}}) {
      sdb::TSDBSQLParam& p = processor->Params().AddParam();
      p.SetName(name);
      p.SetAsString(value);
    }
    const auto [rows, total] = bench::RunAndSum(*processor, 2);
    Check(state, rows == e.month_headers && SameTotal(total, e.month_total), "month differs");
  }
  state.SetItemsProcessed(state.iterations() * kHeaderCount);
}

// The account statement's range, as the window writes it (BETWEEN), and with two comparisons,
// which the index serves as a key range (a BETWEEN is tested row by row).
void DateRangeIndexed(benchmark::State& state, Engine& engine, const char* sql) {
  auto processor = engine.Processor(sql);
  const Expected& e = Answers();
  for (auto _ : state) {
    processor->Params().Clear();
    for (auto [name, value] : {std::pair{"d1", kRangeBegin}, std::pair{"d2", kRangeEnd}}) {
      sdb::TSDBSQLParam& p = processor->Params().AddParam();
      p.SetName(name);
      p.SetAsDateTime(value);
    }
    const auto [rows, total] = bench::RunAndSum(*processor, 2);
    Check(state, rows == e.range_movements && SameTotal(total, e.range_amount),
          "date range differs");
  }
  state.SetItemsProcessed(state.iterations() * kMovementCount);
}

constexpr const char* kRangeBetween =
    " select auto, cust_no, amount from bank "
    " where tran_date between :d1 and :d2 order by tran_date ";
constexpr const char* kRangeGeLe =
    " select auto, cust_no, amount from bank "
    " where tran_date >= :d1 and tran_date <= :d2 order by tran_date ";

// The lookup with its default read-only result (a working table per run), and asked for live
// (_Live: the result is the product table itself, filtered by the key).
void KeyLookup(benchmark::State& state, Engine& engine, bool live) {
  auto processor = engine.Processor(
      " select pro_name, pro_sprice from product where pro_no = :ppro_no ");
  processor->RequestLive = live;
  const Expected& e = Answers();
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : Rows().lookups) {
      processor->Params().Clear();
      sdb::TSDBSQLParam& p = processor->Params().AddParam();
      p.SetName("ppro_no");
      p.SetAsString(key);
      found += bench::RunAndSum(*processor, 1).first;
    }
    Check(state, found == e.lookups_found, "lookups differ");
  }
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Engine_SalesSummary(benchmark::State& state) { EngineSalesSummary(state, EngineShared()); }
void BM_Engine_DateRange_TextKey(benchmark::State& state) {
  EngineDateRangeTextKey(state, EngineShared());
}
void BM_Engine_DateRange_Indexed(benchmark::State& state) {
  DateRangeIndexed(state, EngineShared(), kRangeBetween);
}
void BM_Engine_DateRange_Indexed_GeLe(benchmark::State& state) {
  DateRangeIndexed(state, EngineShared(), kRangeGeLe);
}
void BM_Engine_KeyLookup(benchmark::State& state) { KeyLookup(state, EngineShared(), false); }
void BM_Engine_KeyLookup_Live(benchmark::State& state) { KeyLookup(state, EngineShared(), true); }

void BM_Engine_File_SalesSummary(benchmark::State& state) {
  EngineSalesSummary(state, EngineFile());
}
void BM_Engine_File_DateRange_TextKey(benchmark::State& state) {
  EngineDateRangeTextKey(state, EngineFile());
}
void BM_Engine_File_DateRange_Indexed(benchmark::State& state) {
  DateRangeIndexed(state, EngineFile(), kRangeBetween);
}
void BM_Engine_File_DateRange_Indexed_GeLe(benchmark::State& state) {
  DateRangeIndexed(state, EngineFile(), kRangeGeLe);
}
void BM_Engine_File_KeyLookup(benchmark::State& state) { KeyLookup(state, EngineFile(), false); }
void BM_Engine_File_KeyLookup_Live(benchmark::State& state) {
  KeyLookup(state, EngineFile(), true);
}

// ---------------------------------------------------------------------------------------------
// SQLite half.

// Creates the tables in `db` and loads the rows.
void SqliteLoad(sqlite3* db) {
  {
    SqliteExec(db,
               "CREATE TABLE invoice1(INV_NO CHAR(11), LINE_NO INTEGER, PRO_NO CHAR(15), "
               "PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, PRICE DOUBLE);"
               "CREATE UNIQUE INDEX invoice1_key ON invoice1(INV_NO, LINE_NO);"
               "CREATE INDEX invoice1_pro ON invoice1(PRO_NO);"
               "CREATE TABLE invoice(INV_NO CHAR(11) PRIMARY KEY, INV_DATE CHAR(10), "
               "CUST_NO CHAR(15), TOTAL DOUBLE);"
               "CREATE TABLE bank(AUTO INTEGER PRIMARY KEY, CUST_NO CHAR(15), TRAN_DATE DOUBLE, "
               "AMOUNT DOUBLE);"
               "CREATE INDEX bank_date ON bank(TRAN_DATE);"
               "CREATE TABLE product(PRO_NO CHAR(15) PRIMARY KEY, PRO_NAME VARCHAR(50), "
               "PRO_SPRICE DOUBLE);"
               "BEGIN");
    const Data& d = Rows();
    const auto text = bench::SqliteBindText;
    const auto done = bench::SqliteStepDone;
    sqlite3_stmt* s = SqlitePrepare(db, "INSERT INTO invoice1 VALUES(?,?,?,?,?,?)");
    for (const Line& l : d.lines) {
      text(s, 1, l.inv_no);
      sqlite3_bind_int(s, 2, l.line_no);
      text(s, 3, l.pro_no);
      text(s, 4, l.pro_name);
      sqlite3_bind_double(s, 5, l.qty);
      sqlite3_bind_double(s, 6, l.amount);
      done(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(db, "INSERT INTO invoice VALUES(?,?,?,?)");
    for (const Header& h : d.headers) {
      text(s, 1, h.inv_no);
      text(s, 2, h.inv_date);
      text(s, 3, h.cust_no);
      sqlite3_bind_double(s, 4, h.total);
      done(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(db, "INSERT INTO bank VALUES(?,?,?,?)");
    for (const Movement& m : d.movements) {
      sqlite3_bind_int(s, 1, m.auto_no);
      text(s, 2, m.cust_no);
      sqlite3_bind_double(s, 3, m.tran_date);
      sqlite3_bind_double(s, 4, m.amount);
      done(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(db, "INSERT INTO product VALUES(?,?,?)");
    for (const Product& p : d.products) {
      text(s, 1, p.pro_no);
      text(s, 2, p.pro_name);
      sqlite3_bind_double(s, 3, p.price);
      done(s);
    }
    sqlite3_finalize(s);
    SqliteExec(db, "COMMIT; ANALYZE");
  }
}

sqlite3* SqliteShared() {
  static SqliteDb db = [] {
    SqliteDb created = bench::SqliteOpenMemory();
    SqliteLoad(created.get());
    return created;
  }();
  return db.get();
}

sqlite3* SqliteFile() {
  static SqliteDb db = [] {
    const std::string file = bench::BenchFile("select.db");
    std::remove(file.c_str());
    sqlite3* opened = nullptr;
    if (sqlite3_open(file.c_str(), &opened) != SQLITE_OK) std::abort();
    SqliteDb created(opened);
    SqliteExec(opened, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
    SqliteLoad(opened);
    return created;
  }();
  return db.get();
}

using bench::SqliteSum;

void SqliteSalesSummary(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT PRO_NO, SUM(PRO_QTY) q, SUM(PRICE) a, COUNT(*) n FROM invoice1 "
      "GROUP BY PRO_NO ORDER BY 2");
  const Expected& e = Answers();
  for (auto _ : state) {
    const auto [groups, sales] = SqliteSum(query, 2);
    Check(state, groups == e.groups && SameTotal(sales, e.sales), "sales summary differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void SqliteDateRangeTextKey(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT INV_NO, CUST_NO, TOTAL FROM invoice WHERE substr(INV_DATE, 7, 4) || "
      "substr(INV_DATE, 4, 2) || substr(INV_DATE, 1, 2) BETWEEN ?1 AND ?2");
  const Expected& e = Answers();
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, kMonthBegin, -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, kMonthEnd, -1, SQLITE_STATIC);
    const auto [rows, total] = SqliteSum(query, 2);
    Check(state, rows == e.month_headers && SameTotal(total, e.month_total), "month differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kHeaderCount);
}

void SqliteDateRangeIndexed(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query = SqlitePrepare(
      db,
      "SELECT AUTO, CUST_NO, AMOUNT FROM bank WHERE TRAN_DATE BETWEEN ?1 AND ?2 ORDER BY TRAN_DATE");
  const Expected& e = Answers();
  for (auto _ : state) {
    sqlite3_bind_double(query, 1, kRangeBegin);
    sqlite3_bind_double(query, 2, kRangeEnd);
    const auto [rows, total] = SqliteSum(query, 2);
    Check(state, rows == e.range_movements && SameTotal(total, e.range_amount),
          "date range differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kMovementCount);
}

void SqliteKeyLookup(benchmark::State& state, sqlite3* db) {
  sqlite3_stmt* query =
      SqlitePrepare(db, "SELECT PRO_NAME, PRO_SPRICE FROM product WHERE PRO_NO = ?1");
  const Expected& e = Answers();
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : Rows().lookups) {
      sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      found += SqliteSum(query, 1).first;
    }
    Check(state, found == e.lookups_found, "lookups differ");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Sqlite_SalesSummary(benchmark::State& state) { SqliteSalesSummary(state, SqliteShared()); }
void BM_Sqlite_DateRange_TextKey(benchmark::State& state) {
  SqliteDateRangeTextKey(state, SqliteShared());
}
void BM_Sqlite_DateRange_Indexed(benchmark::State& state) {
  SqliteDateRangeIndexed(state, SqliteShared());
}
void BM_Sqlite_KeyLookup(benchmark::State& state) { SqliteKeyLookup(state, SqliteShared()); }
void BM_Sqlite_File_SalesSummary(benchmark::State& state) {
  SqliteSalesSummary(state, SqliteFile());
}
void BM_Sqlite_File_DateRange_TextKey(benchmark::State& state) {
  SqliteDateRangeTextKey(state, SqliteFile());
}
void BM_Sqlite_File_DateRange_Indexed(benchmark::State& state) {
  SqliteDateRangeIndexed(state, SqliteFile());
}
void BM_Sqlite_File_KeyLookup(benchmark::State& state) { SqliteKeyLookup(state, SqliteFile()); }

// Pairs registered side by side so the report reads engine, then SQLite, per operation.
BENCHMARK(BM_Engine_SalesSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SalesSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_DateRange_TextKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_DateRange_TextKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_DateRange_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_DateRange_Indexed_GeLe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_DateRange_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_KeyLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_KeyLookup_Live)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_KeyLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_SalesSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_File_SalesSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_DateRange_TextKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_File_DateRange_TextKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_DateRange_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_DateRange_Indexed_GeLe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_File_DateRange_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_KeyLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_File_KeyLookup_Live)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_File_KeyLookup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
