// Statements that change rows, as the club's windows run them: the engine's statement processor
// next to SQLite, the same rows in the same run: MEMORY tables against SQLite's in-memory
// database, and (the cases ending in "Disk") a database file of the engine against a SQLite
// file, both in the benchmarks' folder (bench::BenchFile).  SQLite keeps its default durability (synchronous FULL): the
// engine syncs its file whenever it applies changes outside a transaction and at a commit.
//
// Operations, each a pair Engine/Sqlite:
//   SqlInsert               100k sale lines by "insert into invoice1 (...) values (:p...)" in one
//                           transaction: the text set once, the parameters changed per row (the
//                           engine lexes and parses each execution, SQLite binds a prepared
//                           statement); the table is emptied between runs, untimed (items: rows)
//   SqlUpdate               10k runs of "update product set pro_total = :t where pro_no = :p"
//                           over 5k products, each outside a transaction (the engine takes the
//                           write lock and a batch per statement; SQLite commits each)
//   SqlUpdateInTransaction  the same 10k inside one transaction (items: updates)
// Every run checks its answer (row count and sums) against the values generated here.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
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

// Lines are grouped five to an invoice number, so 100000 lines give 20000 different inv_no values,
// and the index on inv_no holds five entries for each of them.
constexpr int kLineCount = 100000;
constexpr int kProductCount = 5000;
// There are twice as many updates as products, so many products are updated more than once and
// some may not be updated at all.
constexpr int kUpdateCount = 10000;

struct Line {
  std::string inv_no, pro_no, pro_name;
  double qty, price;
};
struct Update {
  std::string pro_no;
  double total;
};

struct Data {
  std::vector<Line> lines;
  std::vector<Update> updates;
  double line_total = 0;      // the sum of qty * price
  double product_total = 0;   // the sum of pro_total after every update ran (from 0)
};

// The rows are built on the first call and then shared by both halves. Callers fetch them before
// their timing loop, so the generation is not measured.
const Data& Rows() {
  static const Data data = [] {
    // The seed is fixed and the output of mt19937 is set by the standard, so each run sees the
    // same rows. The draws share one generator: adding, removing or reordering a draw changes
    // everything after it.
    std::mt19937 random(2568);
    Data d;
    for (int i = 0; i < kLineCount; ++i) {
      const int product = static_cast<int>(random() % kProductCount);
      const double qty = 1 + static_cast<double>(random() % 20);
      // The price depends only on the product, so a product costs the same on every line: product
      // 299 costs 304 and product 300 costs 5 again. Quantities run from 1 to 20. All of them are
      // whole numbers, so the sum in line_total stays exact in a double.
      const double price = 5.0 + product % 300;
      d.lines.push_back({Code("SA001", i / 5 + 1, 6), Code("P", product, 6),
                         "Product " + std::to_string(product), qty, price});
      d.line_total += qty * price;
    }
    // Only the last total given to a product counts. If a product gets 400 and later 25, it adds
    // 25 to product_total, not 425; a product that is never drawn adds 0.
    std::vector<double> totals(kProductCount, 0.0);
    for (int i = 0; i < kUpdateCount; ++i) {
      const int product = static_cast<int>(random() % kProductCount);
      const double total = static_cast<double>(random() % 1000);
      d.updates.push_back({Code("P", product, 6), total});
      totals[static_cast<size_t>(product)] = total;
    }
    for (double total : totals) d.product_total += total;
    return d;
  }();
  return data;
}

// A database file of the benchmark, made anew: none is left from an earlier run.
std::string FreshBenchFile(const char* name) {
  const std::string file = bench::BenchFile(name);
  // The result is ignored because a missing file is the normal case on a first run.
  std::remove(file.c_str());
  return file;
}

// The auto column is left out, so the engine numbers the rows itself. The names after the colons
// must match those given to the parameters in EngineInsert.
constexpr const char* kInsertSql =
    "insert into invoice1 (inv_no, pro_no, pro_name, pro_qty, unit_price, total) "
    "values (:pInv, :pPro, :pName, :pQty, :pPrice, :pTotal)";
constexpr const char* kUpdateSql = "update product set pro_total = :t where pro_no = :p";

// ---------------------------------------------------------------------------------------------
// Engine half.

class BenchQuery : public sdb::ISDBQueryContext {
 public:
  sdb::TSDBComponentOwner* QueryOwner() override { return nullptr; }
  std::string QueryDatabaseName() const override { return database->DatabaseName(); }
  std::string QuerySessionName() const override { return ""; }
  bool QueryInMemory() const override { return in_memory; }
  bool QueryRequestLive() const override { return false; }
  sdb::TSDBDatabase* QueryDatabase() override { return database; }
  // Not owned. It must be set before a processor uses this context, since QueryDatabaseName()
  // dereferences it without a check.
  sdb::TSDBDatabase* database = nullptr;
  bool in_memory = true;
};

// One engine database with both tables created and the products loaded. The query context points
// at the database member and the processors point at the context, so an Engine must stay at its
// address and outlive each processor it hands out.
class Engine {
 public:
  // Over MEMORY, or over a new database file in the scratch folder.
  explicit Engine(bool disk) : database_(nullptr) {
    sdb::InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    if (disk) {
      database_.SetDatabaseName("club");
      database_.SetDatabaseFileName(FreshBenchFile("sql_change.sdb"));
      database_.CreateDatabase();
    } else {
      database_.SetDatabaseName("MEMORY");
    }
    database_.Open();
    // The context has to be filled in before the first Run(), because each statement reaches the
    // database through it.
    query_.database = &database_;
    query_.in_memory = !disk;
    // Same columns, primary key and index on inv_no as in the SQLite half, so that both sides
    // maintain the same structures for each inserted row.
    Run("create table invoice1 (auto autoinc, inv_no varchar(11), pro_no varchar(15), "
        "pro_name varchar(50), pro_qty float, unit_price float, total float, "
        "primary key (auto), index (inv_no))");
    Run("create table product (pro_no varchar(15), pro_name varchar(50), pro_total float, "
        "primary key (pro_no))");
    auto insert = Processor("insert into product values (:p, :n, 0)");
    for (int p = 0; p < kProductCount; ++p) {
      // String() appends a parameter on each call, so the list is emptied first; otherwise the
      // second product would carry two parameters named "p".
      insert->Params().Clear();
      String(*insert, "p", Code("P", p, 6));
      String(*insert, "n", "Product " + std::to_string(p));
      insert->ExecuteAndOpen();
    }
  }

  // The text is set here, and the caller may then execute the same processor many times with new
  // parameters.
  std::unique_ptr<sdb::TSDBSQLProcessor> Processor(const char* sql) {
    auto processor = std::make_unique<sdb::TSDBSQLProcessor>(&query_);
    processor->SetSQLText(sql);
    return processor;
  }
  // The processor lives only for this one statement. Use it for statements whose result is not
  // needed.
  void Run(const char* sql) { Processor(sql)->ExecuteAndOpen(); }
  // Appends the parameter itself, whereas Float() fills one that the caller has already added.
  static void String(sdb::TSDBSQLProcessor& processor, const char* name, const std::string& v) {
    sdb::TSDBSQLParam& p = processor.Params().AddParam();
    p.SetName(name);
    p.SetAsString(v);
  }
  static void Float(sdb::TSDBSQLParam& p, const char* name, double v) {
    p.SetName(name);
    p.SetAsDouble(v);
  }
  // The row count and the sum of a column, by a query.
  std::pair<int64_t, double> CountAndSum(const char* sql) {
    // Held in a local variable because the result table is reached through the processor and is
    // read after the execution.
    auto processor = Processor(sql);
    processor->ExecuteAndOpen();
    sdb::TSDBTable& result = *processor->Command(0)->GetResultTable();
    result.First();
    sdb::TSDBVariant count, sum;
    result.GetFieldValue(count, 0, false);
    result.GetFieldValue(sum, 1, false);
    // In SQL the sum over no rows is null, so an empty table gives {0, 0.0} here.
    return {count.GetAsLargeInt(), sum.IsNull() ? 0.0 : sum.GetAsDouble()};
  }

 private:
  // Members are destroyed in reverse order: the context that points at the database goes first,
  // then the database, then the session and the access object. Keep this order when adding
  // members.
  sdb::TSDBDataAccess access_;
  sdb::TSDBLocalSession keeper_;
  sdb::TSDBDatabase database_;
  BenchQuery query_;
};

// The engine over MEMORY or over its file, made when first asked for.
Engine& EngineShared(bool disk) {
  static std::map<bool, Engine*> engines;  // live to the end of the program
  // A reference to the map's slot: the first request for a key inserts a null pointer, and the
  // assignment below stores the new engine in the map. The insert and update cases of one kind
  // therefore share an Engine, and each has to reset its own table.
  Engine*& engine = engines[disk];
  if (engine == nullptr) engine = new Engine(disk);
  return *engine;
}

void EngineInsert(benchmark::State& state, bool disk) {
  // The first request creates and fills the database. That happens before the timing loop, so it
  // is not measured.
  Engine& engine = EngineShared(disk);
  auto processor = engine.Processor(kInsertSql);
  const Data& d = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    // Rows of the previous iteration, or of an earlier call by the benchmark library, are still
    // there. Without this the second check would count 200000 rows.
    engine.Run("truncate table invoice1");
    state.ResumeTiming();
    // The transaction is started, filled and committed through different processors; what they
    // share is the Engine's context and database.
    engine.Run("start transaction");
    for (const Line& line : d.lines) {
      sdb::TSDBSQLParams& params = processor->Params();
      params.Clear();
      Engine::String(*processor, "pInv", line.inv_no);
      Engine::String(*processor, "pPro", line.pro_no);
      Engine::String(*processor, "pName", line.pro_name);
      Engine::Float(params.AddParam(), "pQty", line.qty);
      Engine::Float(params.AddParam(), "pPrice", line.price);
      // The same product that was added up in line_total, so the sum read back can be compared
      // with it.
      Engine::Float(params.AddParam(), "pTotal", line.qty * line.price);
      processor->ExecuteAndOpen();
    }
    // The commit is inside the timed part, so the cost of making the rows permanent is counted.
    engine.Run("commit");
    state.PauseTiming();
    const auto [rows, total] = engine.CountAndSum("select count(*), sum(total) from invoice1");
    Check(state, rows == kLineCount && SameTotal(total, d.line_total), "inserted rows differ");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void BM_Engine_SqlInsert(benchmark::State& state) { EngineInsert(state, false); }
void BM_Engine_SqlInsertDisk(benchmark::State& state) { EngineInsert(state, true); }

// Shared body of the four engine update cases: the flags choose whether one transaction spans all
// the updates and which Engine is used.
void EngineUpdate(benchmark::State& state, bool in_transaction, bool disk) {
  Engine& engine = EngineShared(disk);
  auto processor = engine.Processor(kUpdateSql);
  const Data& d = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    // Each run ends with the same totals, so without this reset a run whose updates changed
    // nothing would still pass the check on the values left by the run before.
    engine.Run("update product set pro_total = 0");
    state.ResumeTiming();
    if (in_transaction) engine.Run("start transaction");
    for (const Update& update : d.updates) {
      sdb::TSDBSQLParams& params = processor->Params();
      params.Clear();
      Engine::Float(params.AddParam(), "t", update.total);
      Engine::String(*processor, "p", update.pro_no);
      processor->ExecuteAndOpen();
    }
    if (in_transaction) engine.Run("commit");
    state.PauseTiming();
    const auto [rows, total] = engine.CountAndSum("select count(*), sum(pro_total) from product");
    // The row count shows that updating neither added nor lost products, and the sum shows that
    // the last update of each product won.
    Check(state, rows == kProductCount && SameTotal(total, d.product_total),
          "updated totals differ");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUpdateCount);
}

void BM_Engine_SqlUpdate(benchmark::State& state) { EngineUpdate(state, false, false); }
void BM_Engine_SqlUpdateInTransaction(benchmark::State& state) {
  EngineUpdate(state, true, false);
}
void BM_Engine_SqlUpdateDisk(benchmark::State& state) { EngineUpdate(state, false, true); }
void BM_Engine_SqlUpdateInTransactionDisk(benchmark::State& state) {
  EngineUpdate(state, true, true);
}

// ---------------------------------------------------------------------------------------------
// SQLite half.

// SQLite in memory, or over its file in the scratch folder.
SqliteDb SqliteMake(bool disk) {
  SqliteDb created;
  if (disk) {
    sqlite3* file = nullptr;
    // sqlite3_open creates the file, which FreshBenchFile has just removed.
    if (sqlite3_open(FreshBenchFile("sql_change.db").c_str(), &file) != SQLITE_OK) std::abort();
    created.reset(file);
  } else {
    created = bench::SqliteOpenMemory();
  }
  {
    sqlite3* db = created.get();
    // An INTEGER PRIMARY KEY is numbered by SQLite when an insert leaves it out, which matches the
    // engine's autoinc column. The closing BEGIN opens a transaction for the product rows below,
    // so that they are committed together and not one by one.
    SqliteExec(db,
               "CREATE TABLE invoice1(AUTO INTEGER PRIMARY KEY, INV_NO CHAR(11), "
               "PRO_NO CHAR(15), PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, "
               "TOTAL DOUBLE);"
               "CREATE INDEX invoice1_inv ON invoice1(INV_NO);"
               "CREATE TABLE product(PRO_NO CHAR(15) PRIMARY KEY, PRO_NAME VARCHAR(50), "
               "PRO_TOTAL DOUBLE);"
               "BEGIN");
    sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO product VALUES (?, ?, 0)");
    for (int p = 0; p < kProductCount; ++p) {
      const std::string no = Code("P", p, 6), name = "Product " + std::to_string(p);
      bench::SqliteBindText(insert, 1, no);
      bench::SqliteBindText(insert, 2, name);
      bench::SqliteStepDone(insert);
    }
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
  }
  return created;
}

sqlite3* SqliteShared(bool disk) {
  // As in EngineShared, one database per kind is shared by the insert and update cases, and it is
  // made on first use.
  static std::map<bool, SqliteDb> databases;
  SqliteDb& db = databases[disk];
  if (!db) db = SqliteMake(disk);
  return db.get();
}

std::pair<int64_t, double> SqliteCountAndSum(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = SqlitePrepare(db, sql);
  // An aggregate query without GROUP BY returns exactly one row, even on an empty table, so
  // anything else is an error. A null sum is read as 0.0, as in the engine half.
  if (sqlite3_step(s) != SQLITE_ROW) std::abort();
  const std::pair<int64_t, double> answer{sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1)};
  sqlite3_finalize(s);
  return answer;
}

void SqliteInsert(benchmark::State& state, bool disk) {
  sqlite3* db = SqliteShared(disk);
  // Prepared once, before timing starts, and bound by position: the numbers 1 to 6 below follow
  // the column order in this text.
  sqlite3_stmt* insert = SqlitePrepare(
      db, "INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, TOTAL) "
          "VALUES (?, ?, ?, ?, ?, ?)");
  const Data& d = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    // SQLite has no TRUNCATE statement; a DELETE without WHERE does the same job here, untimed.
    SqliteExec(db, "DELETE FROM invoice1");
    state.ResumeTiming();
    SqliteExec(db, "BEGIN");
    for (const Line& line : d.lines) {
      bench::SqliteBindText(insert, 1, line.inv_no);
      bench::SqliteBindText(insert, 2, line.pro_no);
      bench::SqliteBindText(insert, 3, line.pro_name);
      sqlite3_bind_double(insert, 4, line.qty);
      sqlite3_bind_double(insert, 5, line.price);
      sqlite3_bind_double(insert, 6, line.qty * line.price);
      bench::SqliteStepDone(insert);
    }
    SqliteExec(db, "COMMIT");
    state.PauseTiming();
    const auto [rows, total] = SqliteCountAndSum(db, "SELECT COUNT(*), SUM(TOTAL) FROM invoice1");
    Check(state, rows == kLineCount && SameTotal(total, d.line_total), "inserted rows differ");
    state.ResumeTiming();
  }
  // The connection stays open for later cases, so the statement has to be released here.
  sqlite3_finalize(insert);
  state.SetItemsProcessed(state.iterations() * kLineCount);
}

void BM_Sqlite_SqlInsert(benchmark::State& state) { SqliteInsert(state, false); }
void BM_Sqlite_SqlInsertDisk(benchmark::State& state) { SqliteInsert(state, true); }

void SqliteUpdate(benchmark::State& state, bool in_transaction, bool disk) {
  sqlite3* db = SqliteShared(disk);
  sqlite3_stmt* update = SqlitePrepare(db, "UPDATE product SET PRO_TOTAL = ? WHERE PRO_NO = ?");
  const Data& d = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    SqliteExec(db, "UPDATE product SET PRO_TOTAL = 0");
    state.ResumeTiming();
    // Without BEGIN, SQLite runs in autocommit mode and each of the 10000 updates is a transaction
    // of its own.
    if (in_transaction) SqliteExec(db, "BEGIN");
    for (const Update& u : d.updates) {
      sqlite3_bind_double(update, 1, u.total);
      bench::SqliteBindText(update, 2, u.pro_no);
      bench::SqliteStepDone(update);
    }
    if (in_transaction) SqliteExec(db, "COMMIT");
    state.PauseTiming();
    const auto [rows, total] =
        SqliteCountAndSum(db, "SELECT COUNT(*), SUM(PRO_TOTAL) FROM product");
    Check(state, rows == kProductCount && SameTotal(total, d.product_total),
          "updated totals differ");
    state.ResumeTiming();
  }
  sqlite3_finalize(update);
  state.SetItemsProcessed(state.iterations() * kUpdateCount);
}

void BM_Sqlite_SqlUpdate(benchmark::State& state) { SqliteUpdate(state, false, false); }
void BM_Sqlite_SqlUpdateInTransaction(benchmark::State& state) {
  SqliteUpdate(state, true, false);
}
void BM_Sqlite_SqlUpdateDisk(benchmark::State& state) { SqliteUpdate(state, false, true); }
void BM_Sqlite_SqlUpdateInTransactionDisk(benchmark::State& state) {
  SqliteUpdate(state, true, true);
}

}  // namespace

// Benchmarks run in the order of registration, so the two sides of a pair run one after the other,
// with the in-memory cases before those on disk. The unit only affects how times are printed.
BENCHMARK(BM_Engine_SqlInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SqlUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SqlUpdateInTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlUpdateInTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SqlInsertDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlInsertDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SqlUpdateDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlUpdateDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SqlUpdateInTransactionDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SqlUpdateInTransactionDisk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
