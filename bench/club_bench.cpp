// The club's statements as the windows run them, on a shared database file, beside SQLite on
// the same rows and indexes.
//
// The file: four years of a club, made once into the benchmarks' folder (SDB_BENCH_DIR) and
// used again by later runs: 5 000 members, 20 000 products, 100 000 sale notes with 1 000 000
// lines and 1 100 000 stock movements.  SDB_CLUB_LINES sets another count of lines (the other
// tables scale with it; at least 10 000), to try a change quickly.  A note's lines are spread
// over the table unless SDB_CLUB_SAVED_ORDER=1 writes them next to their note, as the club's
// own saves do (the month's sales then read a run of pages instead of one page a line).
// Indexes, the same on both sides: member on CUST_NAME; product on PRO_NO and (unique)
// BARCODE; invoice (headers) on INV_NO (unique) and INV_DATE; invoice1 (lines) on INV_NO; stock
// on PRO_NO only.  Dates are yyyymmdd texts.
//
// Ours: TSDBQuery with parameters on a TSDBDatabase opened for several users, while a second
// process holds the same file open for the whole run (so locks are taken as on the club's
// workstations).  SDB_CLUB_PRODUCTS_HELD=1 starts a third process that keeps the products table
// open for the whole run, as every workstation of the club does (a read of the products then
// asks the lock of the table's open as well).  SQLite: WAL with synchronous NORMAL for the reads; the writes go to files of
// their own (made afresh each run, products only), ours with its durable commit, SQLite's with
// journal DELETE and synchronous FULL.
//
// Cases, each a pair BM_Sdb_Club<Case> / BM_Sqlite_Club<Case> (items: statements run):
//   StockCard   a year's movements of one product ordered by date (an index on PRO_NO only)
//   MonthSales  a month's lines joined to their headers, grouped and ordered by product
//   NamePrefix  members whose name starts with a prefix ('Sup%'), a parameter of LIKE
//   Barcode     a product looked up by barcode, the prepared statement run again with new values
//   SumLines    the count and sum of the price over every line
//   NoteSave    a note saved: header, 10 lines, 10 stock updates in one durable transaction
//   NoteSave4   4 processes at once saving 10 notes each on one file (items: notes; a refused
//               save is rolled back and tried again)
// Every run checks its answer (row count, totals, order) against the other side's.
// Where our time goes (perf, release build, 100k lines): the barcode lookup in its two lock
// steps through fcntl (about 30%: the read lock its table's open takes, which covers the open
// lock, and their release at the close), the storage stamp read before and after that lock
// (8%), filling and making the result table (15%) and opening the table component (cursor
// and field definitions, 10%); parsing takes a few per cent.  The count and sum
// over every line, folded a record page at a time, in reading back the pages a 1000-page cache
// cannot keep (about half at 1M lines) and the fold's own arithmetic (about 15%).  The
// month's sales at 1M lines in reading back the pages of its 20 000 lines, which are spread
// over the whole table (about 17 000 pages, far beyond the page cache), then the join's copy
// into its result table and the grouping's temporary index.
// Ratios (ours over SQLite) follow the console report; compare the two sides of one run with
// repetitions interleaved:
//   club_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine_bench_support.h"
#include "shared_file_holder.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "engine/storage/core/sdb_exception.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteExec;
using bench::SqlitePrepare;
using AT = sdb::TSDBAdvancedFieldType;

// ---------------------------------------------------------------------------------------------
// Sizes and rows.

struct Sizes {
  int lines, notes, members, products, movements;
};

const Sizes& Size() {
  static const Sizes sizes = [] {
    int lines = 1000000;
    if (const char* set = std::getenv("SDB_CLUB_LINES"); set != nullptr && *set != '\0')
      lines = std::max(10000, std::atoi(set));
    return Sizes{lines, lines / 10, std::max(500, lines / 200), std::max(2000, lines / 50),
                 lines + lines / 10};
  }();
  return sizes;
}

// SDB_CLUB_SAVED_ORDER=1: each note's lines are written right after its header, as the club's
// saves write them (files of their own); by default the lines are spread over the table.
bool SavedOrder() {
  static const bool saved = [] {
    const char* set = std::getenv("SDB_CLUB_SAVED_ORDER");
    return set != nullptr && std::strcmp(set, "1") == 0;
  }();
  return saved;
}

// SDB_CLUB_PRODUCTS_HELD=1: a third process keeps the products table open for the whole run.
bool ProductsHeld() {
  static const bool held = [] {
    const char* set = std::getenv("SDB_CLUB_PRODUCTS_HELD");
    return set != nullptr && std::strcmp(set, "1") == 0;
  }();
  return held;
}

// Four years of dates, day `d` from 1 Jan 2564 (Buddhist era); months as 28 days keep it simple.
std::string DateOf(int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", 2564 + day / 336, 1 + day % 336 / 28,
                1 + day % 28);
  return text;
}
constexpr int kDays = 4 * 336;

const char* const kSyllables[] = {"Sup", "Som", "Cha", "Pra", "Kit", "Nop", "Wan", "Ari",
                                  "Tha", "Sak", "Pim", "Ratt", "Suw", "Jir", "Anu", "Mal"};

std::string MemberName(int m) {
  return std::string(kSyllables[(m * 7) % 16]) + kSyllables[(m * 13 + 3) % 16] + " " +
         Code("", m, 5);
}
std::string ProductNo(int p) { return Code("P", p, 6); }
std::string Barcode(int p) { return Code("885", (p * 7919) % 1000000 * 100 + p % 100, 10); }
std::string NoteNo(int n) { return Code("SA", n, 8); }

// Every row of the club, in the order it is written, to `row` (table, values as texts and
// numbers): the same generator fills both files.
struct Row {
  const char* table;
  std::vector<std::string> text;
  std::vector<double> number;
};

void ForEachRow(const std::function<void(const Row&)>& row, bool all_rows = true) {
  const Sizes& s = Size();
  std::mt19937 random(2567);
  for (int p = 0; p < s.products; ++p)
    row({"product",
         {ProductNo(p), Barcode(p), "Product " + std::to_string(p)},
         {static_cast<double>(1000 + p % 500) / 4, 0}});
  if (!all_rows) return;
  for (int m = 0; m < s.members; ++m)
    row({"member", {Code("M", m, 6), MemberName(m)}, {}});
  const int per_note = s.lines / s.notes;
  const auto line = [&](int note) {
    const int product = static_cast<int>(random() % s.products);
    const double qty = 1 + random() % 10;
    row({"invoice1", {NoteNo(note), ProductNo(product)},
         {qty, qty * static_cast<double>(1000 + product % 500) / 4}});
  };
  for (int n = 0; n < s.notes; ++n) {
    const int day = static_cast<int>(static_cast<int64_t>(n) * kDays / s.notes);
    row({"invoice", {NoteNo(n), DateOf(day), Code("M", static_cast<int>(random() % s.members), 6)},
         {}});
    if (SavedOrder())
      for (int k = 0; k < per_note; ++k) line(n);
  }
  // Otherwise lines come in an order that is not the notes': a month's lines lie all over the
  // table.
  if (!SavedOrder())
    for (int i = 0; i < s.notes * per_note; ++i)
      line(static_cast<int>(static_cast<int64_t>(i) * 7919 % s.notes));
  for (int k = 0; k < s.movements; ++k) {
    const int day = static_cast<int>(static_cast<int64_t>(k) * kDays / s.movements);
    row({"stock", {ProductNo(static_cast<int>(random() % s.products)), DateOf(day),
                   Code("D", k, 8)},
         {static_cast<double>(static_cast<int>(random() % 21) - 10)}});
  }
}

struct TableShape {
  const char* name;
  std::vector<bench::Column> columns;
  std::vector<bench::Index> indexes;
  const char* sqlite;  // the same table and indexes for SQLite
};

const std::vector<TableShape>& Shapes() {
  static const std::vector<TableShape> shapes = {
      {"member",
       {{"CUST_NO", AT::kString, 10}, {"CUST_NAME", AT::kString, 40}},
       {{"BYNAME", "CUST_NAME", false}},
       "CREATE TABLE member(CUST_NO CHAR(10), CUST_NAME CHAR(40));"
       "CREATE INDEX member_name ON member(CUST_NAME);"},
      {"product",
       {{"PRO_NO", AT::kString, 15},
        {"BARCODE", AT::kString, 15},
        {"PRO_NAME", AT::kString, 50},
        {"PRICE", AT::kFloat, 0},
        {"STOCK_QTY", AT::kFloat, 0}},
       {{"BYPRO", "PRO_NO", false}, {"BYBARCODE", "BARCODE", true}},
       "CREATE TABLE product(PRO_NO CHAR(15), BARCODE CHAR(15), PRO_NAME CHAR(50), "
       "PRICE DOUBLE, STOCK_QTY DOUBLE);"
       "CREATE INDEX product_pro ON product(PRO_NO);"
       "CREATE UNIQUE INDEX product_barcode ON product(BARCODE);"},
      {"invoice",
       {{"INV_NO", AT::kString, 11}, {"INV_DATE", AT::kString, 8}, {"CUST_NO", AT::kString, 10}},
       {{"BYINV", "INV_NO", true}, {"BYDATE", "INV_DATE", false}},
       "CREATE TABLE invoice(INV_NO CHAR(11), INV_DATE CHAR(8), CUST_NO CHAR(10));"
       "CREATE UNIQUE INDEX invoice_inv ON invoice(INV_NO);"
       "CREATE INDEX invoice_date ON invoice(INV_DATE);"},
      {"invoice1",
       {{"INV_NO", AT::kString, 11},
        {"PRO_NO", AT::kString, 15},
        {"PRO_QTY", AT::kFloat, 0},
        {"PRICE", AT::kFloat, 0}},
       {{"BYINV", "INV_NO", false}},
       "CREATE TABLE invoice1(INV_NO CHAR(11), PRO_NO CHAR(15), PRO_QTY DOUBLE, PRICE DOUBLE);"
       "CREATE INDEX invoice1_inv ON invoice1(INV_NO);"},
      {"stock",
       {{"PRO_NO", AT::kString, 15},
        {"STK_DATE", AT::kString, 8},
        {"DOC_NO", AT::kString, 11},
        {"STK_QTY", AT::kFloat, 0}},
       {{"BYPRO", "PRO_NO", false}},
       "CREATE TABLE stock(PRO_NO CHAR(15), STK_DATE CHAR(8), DOC_NO CHAR(11), STK_QTY DOUBLE);"
       "CREATE INDEX stock_pro ON stock(PRO_NO);"},
  };
  return shapes;
}

// ---------------------------------------------------------------------------------------------
// The files.

std::string Folder() { return bench::BenchFile("club"); }
std::string SizeName() { return std::to_string(Size().lines) + (SavedOrder() ? "-saved" : ""); }
std::string OursPath() { return Folder() + "/data-" + SizeName() + ".sdb"; }
std::string TheirsPath() { return Folder() + "/club-" + SizeName() + ".db"; }
std::string Done(const std::string& path) { return path + ".done"; }

// Makes our file at `path` with every table; with `all_rows` false only the products are
// written (the files the saves go to).
void MakeOurs(const std::string& path, bool all_rows) {
  std::filesystem::remove(path);
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("make");
  db.SetDatabaseFileName(path);
  db.SilentMode = true;
  db.CreateDatabase();
  db.Open();
  std::vector<std::unique_ptr<sdb::TSDBTable>> tables;
  for (const TableShape& shape : Shapes()) {
    bench::CreateTableIn(&owner, "make", shape.name, shape.columns, shape.indexes,
                         [](sdb::TSDBTable&) {});
    auto table = std::make_unique<sdb::TSDBTable>(nullptr);
    table->SetDatabaseName("make");
    table->SetTableName(shape.name);
    table->Open();
    tables.push_back(std::move(table));
  }
  db.StartTransaction();
  ForEachRow(
      [&](const Row& row) {
        size_t t = 0;
        while (std::strcmp(Shapes()[t].name, row.table) != 0) ++t;
        std::vector<sdb::TSDBValue> values;
        for (const std::string& text : row.text) values.emplace_back(text);
        for (double number : row.number) values.emplace_back(number);
        tables[t]->AppendRecord(values);
      },
      all_rows);
  db.Commit(true);
  for (auto& table : tables) table->Close();
  db.Close();
}

void MakeTheirs(const std::string& path, bool all_rows) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  std::filesystem::remove(path + "-journal");
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  bench::SqliteDb db(raw);
  for (const TableShape& shape : Shapes()) SqliteExec(raw, shape.sqlite);
  SqliteExec(raw, "BEGIN");
  std::vector<sqlite3_stmt*> inserts;
  for (const TableShape& shape : Shapes()) {
    std::string sql = std::string("INSERT INTO ") + shape.name + " VALUES(";
    for (size_t c = 0; c < shape.columns.size(); ++c) sql += c == 0 ? "?" : ",?";
    inserts.push_back(SqlitePrepare(raw, (sql + ")").c_str()));
  }
  ForEachRow(
      [&](const Row& row) {
        size_t t = 0;
        while (std::strcmp(Shapes()[t].name, row.table) != 0) ++t;
        sqlite3_stmt* insert = inserts[t];
        int column = 1;
        for (const std::string& text : row.text)
          sqlite3_bind_text(insert, column++, text.c_str(), -1, SQLITE_TRANSIENT);
        for (double number : row.number) sqlite3_bind_double(insert, column++, number);
        bench::SqliteStepDone(insert);
      },
      all_rows);
  for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
  SqliteExec(raw, "COMMIT; ANALYZE");
}

// Both read files, made when a run before has not left them complete.
void ReadFiles() {
  static const bool made = [] {
    static sdb::TSDBDataAccess* access = new sdb::TSDBDataAccess();  // to the end of the run
    (void)access;
    sdb::InstallSQLEngine();
    std::filesystem::create_directories(Folder());
    if (!std::filesystem::exists(Done(OursPath()))) {
      std::fprintf(stderr, "making %s\n", OursPath().c_str());
      MakeOurs(OursPath(), true);
      std::FILE* done = std::fopen(Done(OursPath()).c_str(), "w");
      if (done != nullptr) std::fclose(done);
    }
    if (!std::filesystem::exists(Done(TheirsPath()))) {
      std::fprintf(stderr, "making %s\n", TheirsPath().c_str());
      MakeTheirs(TheirsPath(), true);
      std::FILE* done = std::fopen(Done(TheirsPath()).c_str(), "w");
      if (done != nullptr) std::fclose(done);
    }
    return true;
  }();
  (void)made;
}

// ---------------------------------------------------------------------------------------------
// Our side: the data-access layer and the file opened for several users.

struct Ours {
  Ours() {
    bench::StartHolder(OursPath());
    if (ProductsHeld()) bench::StartHolder(OursPath(), "product");
    Open(db, "club", OursPath());
    write_path = Folder() + "/write.sdb";
    MakeOurs(write_path, false);
    bench::StartHolder(write_path);
    Open(write_db, "clubwrite", write_path);
  }
  static void Open(sdb::TSDBDatabase& database, const char* name, const std::string& path) {
    bench::OpenShared(database, name, path);
  }
  bool files = (ReadFiles(), true);  // the data-access layer before the components
  sdb::TSDBDatabase db{nullptr};
  sdb::TSDBDatabase write_db{nullptr};
  std::string write_path;
};

Ours& OurSide() {
  static Ours* side = new Ours();  // lives to the end of the program
  return *side;
}

std::unique_ptr<sdb::TSDBQuery> OurQuery(const char* database, const std::string& sql) {
  auto query = std::make_unique<sdb::TSDBQuery>(nullptr);
  query->SetDatabaseName(database);
  query->SetSQL(sql);
  query->Prepare();
  return query;
}

// ---------------------------------------------------------------------------------------------
// SQLite's side.

struct Theirs {
  Theirs() {
    ReadFiles();
    sqlite3* raw = nullptr;
    if (sqlite3_open(TheirsPath().c_str(), &raw) != SQLITE_OK) std::abort();
    db.reset(raw);
    SqliteExec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                    "PRAGMA case_sensitive_like=ON");
    const std::string write_path = Folder() + "/write.db";
    MakeTheirs(write_path, false);
    if (sqlite3_open(write_path.c_str(), &raw) != SQLITE_OK) std::abort();
    write_db.reset(raw);
    SqliteExec(raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  }
  bench::SqliteDb db;
  bench::SqliteDb write_db;
};

Theirs& TheirSide() {
  static Theirs* side = new Theirs();
  return *side;
}

// ---------------------------------------------------------------------------------------------
// Answers: rows, a total, and a digest of the rows' order.

struct Answer {
  int64_t rows = 0;
  double total = 0;
  uint64_t order = 1469598103934665603ULL;
  void Add(const std::string& key, double value) {
    ++rows;
    total += value;
    for (unsigned char c : key) order = (order ^ c) * 1099511628211ULL;
    order = (order ^ 0xff) * 1099511628211ULL;
  }
  bool Same(const Answer& other) const {
    return rows == other.rows && order == other.order &&
           std::fabs(total - other.total) <= 1e-9 * std::max(1.0, std::fabs(other.total));
  }
};

// Runs our prepared query once: `key` column texts make the order digest, `value` is summed.
Answer RunOurs(sdb::TSDBQuery& query, const char* key, const char* value) {
  Answer answer;
  query.Close();
  query.Open();
  sdb::TSDBField& k = query.FieldByName(key);
  sdb::TSDBField& v = query.FieldByName(value);
  for (; !query.Eof(); query.Next()) answer.Add(k.AsString(), v.AsFloat());
  query.Close();
  return answer;
}

Answer RunTheirs(sqlite3_stmt* statement, int key, int value) {
  Answer answer;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, key));
    answer.Add(text != nullptr ? text : "", sqlite3_column_double(statement, value));
  }
  sqlite3_reset(statement);
  return answer;
}

// The parameter values of a case's runs: `count` of them, the same on both sides.
std::vector<std::string> Products(int count) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) values.push_back(ProductNo((i * 7717 + 11) % Size().products));
  return values;
}

// ---------------------------------------------------------------------------------------------
// The stock card: a year of one product's movements, ordered by date.

constexpr const char* kStockCardSql =
    "select stk_date, doc_no, stk_qty from stock where pro_no = :p and stk_date between :a and "
    ":b order by stk_date";
const std::vector<std::string>& StockProducts() {
  static const std::vector<std::string> products = Products(20);
  return products;
}

Answer TheirStockCard(sqlite3_stmt* statement, const std::string& product) {
  bench::SqliteBindText(statement, 1, product);
  sqlite3_bind_text(statement, 2, "25650101", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 3, "25651231", -1, SQLITE_STATIC);
  return RunTheirs(statement, 0, 2);
}

sqlite3_stmt* TheirStockCardStatement() {
  return SqlitePrepare(TheirSide().db.get(),
                       "SELECT STK_DATE, DOC_NO, STK_QTY FROM stock WHERE PRO_NO = ?1 AND "
                       "STK_DATE BETWEEN ?2 AND ?3 ORDER BY STK_DATE");
}

void BM_Sdb_ClubStockCard(benchmark::State& state) {
  OurSide();
  auto query = OurQuery("club", kStockCardSql);
  sqlite3_stmt* reference = TheirStockCardStatement();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& product = StockProducts()[i++ % StockProducts().size()];
    query->ParamByName("p").SetAsString(product);
    query->ParamByName("a").SetAsString("25650101");
    query->ParamByName("b").SetAsString("25651231");
    const Answer answer = RunOurs(*query, "STK_DATE", "STK_QTY");
    state.PauseTiming();
    Check(state, answer.Same(TheirStockCard(reference, product)) && answer.rows > 0,
          "stock card differs");
    state.ResumeTiming();
  }
  sqlite3_finalize(reference);
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_ClubStockCard(benchmark::State& state) {
  sqlite3_stmt* statement = TheirStockCardStatement();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& product = StockProducts()[i++ % StockProducts().size()];
    benchmark::DoNotOptimize(TheirStockCard(statement, product));
  }
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// A month's sales by product.

constexpr const char* kMonthSalesSql =
    "select invoice1.pro_no, sum(invoice1.pro_qty) as qty, sum(invoice1.price) as amount "
    "from invoice1, invoice where invoice1.inv_no = invoice.inv_no and invoice.inv_date "
    "between :a and :b group by invoice1.pro_no order by invoice1.pro_no";

sqlite3_stmt* TheirMonthSalesStatement() {
  return SqlitePrepare(TheirSide().db.get(),
                       "SELECT invoice1.PRO_NO, SUM(invoice1.PRO_QTY), SUM(invoice1.PRICE) "
                       "FROM invoice1, invoice WHERE invoice1.INV_NO = invoice.INV_NO AND "
                       "invoice.INV_DATE BETWEEN ?1 AND ?2 GROUP BY invoice1.PRO_NO "
                       "ORDER BY invoice1.PRO_NO");
}

Answer TheirMonthSales(sqlite3_stmt* statement) {
  sqlite3_bind_text(statement, 1, "25660301", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 2, "25660328", -1, SQLITE_STATIC);
  return RunTheirs(statement, 0, 2);
}

void BM_Sdb_ClubMonthSales(benchmark::State& state) {
  OurSide();
  auto query = OurQuery("club", kMonthSalesSql);
  sqlite3_stmt* reference = TheirMonthSalesStatement();
  const Answer expected = TheirMonthSales(reference);
  sqlite3_finalize(reference);
  for (auto _ : state) {
    query->ParamByName("a").SetAsString("25660301");
    query->ParamByName("b").SetAsString("25660328");
    Check(state, RunOurs(*query, "PRO_NO", "AMOUNT").Same(expected) && expected.rows > 0,
          "month's sales differ");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_ClubMonthSales(benchmark::State& state) {
  sqlite3_stmt* statement = TheirMonthSalesStatement();
  for (auto _ : state) benchmark::DoNotOptimize(TheirMonthSales(statement));
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// Members by name prefix.  Both sides compare case kept (SQLite: case_sensitive_like).

constexpr const char* kPrefix = "Sup%";

sqlite3_stmt* TheirNamePrefixStatement() {
  return SqlitePrepare(TheirSide().db.get(),
                       "SELECT CUST_NAME, CUST_NO, 1.0 FROM member WHERE CUST_NAME LIKE ?1 "
                       "ORDER BY CUST_NAME");
}

Answer TheirNamePrefix(sqlite3_stmt* statement) {
  sqlite3_bind_text(statement, 1, kPrefix, -1, SQLITE_STATIC);
  return RunTheirs(statement, 0, 2);
}

void BM_Sdb_ClubNamePrefix(benchmark::State& state) {
  OurSide();
  auto query = OurQuery("club",
                        "select cust_name, cust_no from member where cust_name like :n "
                        "order by cust_name");
  sqlite3_stmt* reference = TheirNamePrefixStatement();
  Answer expected = TheirNamePrefix(reference);
  sqlite3_finalize(reference);
  for (auto _ : state) {
    query->ParamByName("n").SetAsString(kPrefix);
    query->Close();
    query->Open();
    Answer answer;
    sdb::TSDBField& name = query->FieldByName("CUST_NAME");
    for (; !query->Eof(); query->Next()) answer.Add(name.AsString(), 1.0);
    query->Close();
    Check(state, answer.Same(expected) && expected.rows > 0, "name prefix differs");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_ClubNamePrefix(benchmark::State& state) {
  sqlite3_stmt* statement = TheirNamePrefixStatement();
  for (auto _ : state) benchmark::DoNotOptimize(TheirNamePrefix(statement));
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// 10 000 products looked up by barcode through one prepared statement (items: lookups).

constexpr int kLookups = 10000;

std::vector<std::string> LookupBarcodes() {
  std::vector<std::string> codes;
  for (int i = 0; i < kLookups; ++i) codes.push_back(Barcode((i * 131 + 7) % Size().products));
  return codes;
}

double TheirBarcodes(sqlite3_stmt* statement, const std::vector<std::string>& codes) {
  double total = 0;
  for (const std::string& code : codes) {
    bench::SqliteBindText(statement, 1, code);
    while (sqlite3_step(statement) == SQLITE_ROW) total += sqlite3_column_double(statement, 2);
    sqlite3_reset(statement);
  }
  return total;
}

sqlite3_stmt* TheirBarcodeStatement() {
  return SqlitePrepare(TheirSide().db.get(),
                       "SELECT PRO_NO, PRO_NAME, PRICE FROM product WHERE BARCODE = ?1");
}

void BM_Sdb_ClubBarcode(benchmark::State& state) {
  OurSide();
  auto query = OurQuery("club", "select pro_no, pro_name, price from product where barcode = :b");
  const std::vector<std::string> codes = LookupBarcodes();
  sqlite3_stmt* reference = TheirBarcodeStatement();
  const double expected = TheirBarcodes(reference, codes);
  sqlite3_finalize(reference);
  sdb::TSDBQueryParam& barcode = query->ParamByName("b");
  for (auto _ : state) {
    double total = 0;
    for (const std::string& code : codes) {
      query->Close();
      barcode.SetAsString(code);
      query->Open();
      sdb::TSDBField& price = query->FieldByName("PRICE");
      for (; !query->Eof(); query->Next()) total += price.AsFloat();
    }
    query->Close();
    Check(state, bench::SameTotal(total, expected) && expected > 0, "lookups differ");
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_Sqlite_ClubBarcode(benchmark::State& state) {
  sqlite3_stmt* statement = TheirBarcodeStatement();
  const std::vector<std::string> codes = LookupBarcodes();
  for (auto _ : state) benchmark::DoNotOptimize(TheirBarcodes(statement, codes));
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// ---------------------------------------------------------------------------------------------
// Every line counted and summed.

sqlite3_stmt* TheirSumStatement() {
  return SqlitePrepare(TheirSide().db.get(), "SELECT COUNT(*), SUM(PRICE) FROM invoice1");
}

void BM_Sdb_ClubSumLines(benchmark::State& state) {
  OurSide();
  auto query = OurQuery("club", "select count(*) as n, sum(price) as amount from invoice1");
  sqlite3_stmt* reference = TheirSumStatement();
  if (sqlite3_step(reference) != SQLITE_ROW) std::abort();
  const int64_t rows = sqlite3_column_int64(reference, 0);
  const double total = sqlite3_column_double(reference, 1);
  sqlite3_finalize(reference);
  for (auto _ : state) {
    query->Close();
    query->Open();
    const bool same = query->FieldByName("N").AsFloat() == static_cast<double>(rows) &&
                      bench::SameTotal(query->FieldByName("AMOUNT").AsFloat(), total);
    query->Close();
    Check(state, same, "sum differs");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_ClubSumLines(benchmark::State& state) {
  sqlite3_stmt* statement = TheirSumStatement();
  for (auto _ : state) {
    if (sqlite3_step(statement) != SQLITE_ROW) std::abort();
    benchmark::DoNotOptimize(sqlite3_column_double(statement, 1));
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// A note saved: its header, 10 lines and 10 stock updates in one durable transaction, on the
// files of the writes (each run's notes numbered on from the last).

struct NoteLine {
  std::string product;
  double qty;
};

std::vector<NoteLine> LinesOfNote(int note) {
  std::vector<NoteLine> lines;
  for (int l = 0; l < 10; ++l)
    lines.push_back({ProductNo((note * 37 + l * 101) % Size().products), 1.0 + l});
  return lines;
}

// The stock of all products together: the saves take what their lines sold.
double StockOf(sqlite3* db) {
  sqlite3_stmt* sum = SqlitePrepare(db, "SELECT SUM(STOCK_QTY) FROM product");
  if (sqlite3_step(sum) != SQLITE_ROW) std::abort();
  const double total = sqlite3_column_double(sum, 0);
  sqlite3_finalize(sum);
  return total;
}

// Our save: the statements prepared once on database component `database`.
class OurSave {
 public:
  explicit OurSave(const char* database)
      : header_(OurQuery(database, "insert into invoice (inv_no, inv_date, cust_no) "
                                   "values (:n, :d, :c)")),
        line_(OurQuery(database, "insert into invoice1 (inv_no, pro_no, pro_qty, price) "
                                 "values (:n, :p, :q, :a)")),
        stock_(OurQuery(database,
                        "update product set stock_qty = stock_qty - :q where pro_no = :p")),
        check_(OurQuery(database, "select sum(stock_qty) as s from product")) {}

  // Saves note `note` in one durable transaction of `db`; the quantity its lines took.  A
  // refusal (another process saving) is rolled back and the note tried again.
  double Save(sdb::TSDBDatabase& db, int note) {
    for (int attempt = 0;; ++attempt) {
      double taken = 0;
      try {
        db.StartTransaction();
        header_->ParamByName("n").SetAsString(NoteNo(note));
        header_->ParamByName("d").SetAsString("25680101");
        header_->ParamByName("c").SetAsString("M000001");
        header_->ExecSQL();
        for (const NoteLine& l : LinesOfNote(note)) {
          line_->ParamByName("n").SetAsString(NoteNo(note));
          line_->ParamByName("p").SetAsString(l.product);
          line_->ParamByName("q").SetAsFloat(l.qty);
          line_->ParamByName("a").SetAsFloat(l.qty * 10);
          line_->ExecSQL();
          stock_->ParamByName("q").SetAsFloat(l.qty);
          stock_->ParamByName("p").SetAsString(l.product);
          stock_->ExecSQL();
          taken += l.qty;
        }
        db.Commit(true);
        return taken;
      } catch (const sdb::ESDBException&) {
        db.Rollback();
        if (attempt == 1000) throw;
      }
    }
  }
  double Stock() {
    check_->Open();
    const double total = check_->FieldByName("S").AsFloat();
    check_->Close();
    return total;
  }

 private:
  std::unique_ptr<sdb::TSDBQuery> header_, line_, stock_, check_;
};

// SQLite's save: the statements prepared once on `db` (BEGIN IMMEDIATE waits for the others).
class TheirSave {
 public:
  explicit TheirSave(sqlite3* db)
      : db_(db),
        header_(SqlitePrepare(db, "INSERT INTO invoice VALUES (?1, '25680101', 'M1')")),
        line_(SqlitePrepare(db, "INSERT INTO invoice1 VALUES (?1, ?2, ?3, ?4)")),
        stock_(SqlitePrepare(db,
                             "UPDATE product SET STOCK_QTY = STOCK_QTY - ?1 WHERE PRO_NO = ?2")) {}
  ~TheirSave() {
    sqlite3_finalize(header_);
    sqlite3_finalize(line_);
    sqlite3_finalize(stock_);
  }
  double Save(int note) {
    double taken = 0;
    SqliteExec(db_, "BEGIN IMMEDIATE");
    const std::string number = NoteNo(note);
    bench::SqliteBindText(header_, 1, number);
    bench::SqliteStepDone(header_);
    for (const NoteLine& l : LinesOfNote(note)) {
      bench::SqliteBindText(line_, 1, number);
      bench::SqliteBindText(line_, 2, l.product);
      sqlite3_bind_double(line_, 3, l.qty);
      sqlite3_bind_double(line_, 4, l.qty * 10);
      bench::SqliteStepDone(line_);
      sqlite3_bind_double(stock_, 1, l.qty);
      bench::SqliteBindText(stock_, 2, l.product);
      bench::SqliteStepDone(stock_);
      taken += l.qty;
    }
    SqliteExec(db_, "COMMIT");
    return taken;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt *header_, *line_, *stock_;
};

double TakenByNotes(int first, int count) {
  double taken = 0;
  for (int note = first; note < first + count; ++note)
    for (const NoteLine& l : LinesOfNote(note)) taken += l.qty;
  return taken;
}

// Notes are numbered on from run to run and case to case: no two saves write the same number.
int NextNotes(int count) {
  static int next = 1;
  const int first = next;
  next += count;
  return first;
}

void BM_Sdb_ClubNoteSave(benchmark::State& state) {
  Ours& ours = OurSide();
  OurSave save("clubwrite");
  const double before = save.Stock();
  double taken = 0;
  for (auto _ : state) taken += save.Save(ours.write_db, NextNotes(1));
  Check(state, bench::SameTotal(before - save.Stock(), taken), "stock differs");
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_ClubNoteSave(benchmark::State& state) {
  sqlite3* db = TheirSide().write_db.get();
  const double before = StockOf(db);
  double taken = 0;
  {
    TheirSave save(db);
    for (auto _ : state) taken += save.Save(NextNotes(1));
  }
  Check(state, bench::SameTotal(before - StockOf(db), taken), "stock differs");
  state.SetItemsProcessed(state.iterations());
}

// The same saves by 4 processes at once on one file, each saving kNotesEach notes (items:
// notes).  The processes are this program again (--save-notes), started for each run.
constexpr int kSavers = 4;
constexpr int kNotesEach = 10;

// A saving process: `count` notes from `first` on the file at `path`; 0 when all were saved.
int SaveNotes(const char* side, const char* path, int first, int count) {
  if (std::strcmp(side, "sdb") == 0) {
    sdb::TSDBDataAccess access;
    sdb::InstallSQLEngine();
    sdb::TSDBDatabase db(nullptr);
    Ours::Open(db, "clubwrite", path);
    OurSave save("clubwrite");
    for (int note = first; note < first + count; ++note) save.Save(db, note);
    return 0;
  }
  sqlite3* raw = nullptr;
  if (sqlite3_open(path, &raw) != SQLITE_OK) return 3;
  bench::SqliteDb db(raw);
  sqlite3_busy_timeout(raw, 60000);
  SqliteExec(raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  TheirSave save(raw);
  for (int note = first; note < first + count; ++note) save.Save(note);
  return 0;
}

// Runs kSavers saving processes of `side` on `path` and waits for them: all succeeded.
bool RunSavers(const char* side, const std::string& path, double& taken) {
  std::vector<pid_t> children;
  for (int i = 0; i < kSavers; ++i) {
    const int first = NextNotes(kNotesEach);
    taken += TakenByNotes(first, kNotesEach);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string from = std::to_string(first), count = std::to_string(kNotesEach);
      ::execl("/proc/self/exe", "/proc/self/exe", "--save-notes", side, path.c_str(),
              from.c_str(), count.c_str(), static_cast<char*>(nullptr));
      ::_exit(4);
    }
    children.push_back(child);
  }
  bool ok = true;
  for (pid_t child : children) {
    int status = 0;
    ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         ok;
  }
  return ok;
}

void BM_Sdb_ClubNoteSave4(benchmark::State& state) {
  Ours& ours = OurSide();
  OurSave save("clubwrite");
  const double before = save.Stock();
  double taken = 0;
  bool ok = true;
  for (auto _ : state) ok = RunSavers("sdb", ours.write_path, taken) && ok;
  Check(state, ok && bench::SameTotal(before - save.Stock(), taken), "saves differ");
  state.SetItemsProcessed(state.iterations() * kSavers * kNotesEach);
}

void BM_Sqlite_ClubNoteSave4(benchmark::State& state) {
  sqlite3* db = TheirSide().write_db.get();
  const double before = StockOf(db);
  double taken = 0;
  bool ok = true;
  for (auto _ : state) ok = RunSavers("sqlite", Folder() + "/write.db", taken) && ok;
  Check(state, ok && bench::SameTotal(before - StockOf(db), taken), "saves differ");
  state.SetItemsProcessed(state.iterations() * kSavers * kNotesEach);
}

BENCHMARK(BM_Sdb_ClubStockCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ClubStockCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_ClubMonthSales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ClubMonthSales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_ClubNamePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ClubNamePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_ClubBarcode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ClubBarcode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_ClubSumLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ClubSumLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_ClubNoteSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_ClubNoteSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sdb_ClubNoteSave4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_ClubNoteSave4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--hold-file") == 0)
    return bench::HoldFile(argv[2], argv[3]);
  if (argc == 6 && std::strcmp(argv[1], "--save-notes") == 0)
    return SaveNotes(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  return bench::RunWithRatios(argc, argv);
}
