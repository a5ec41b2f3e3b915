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
//
// Beside it, 20k sales lines (INV_NO, LINE_NO, PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, PRICE,
// STK_POST, unique on (INV_NO, LINE_NO)) in a database file next to SQLite's file:
//   File_QueryLookup  the lines of 10k document numbers (some missing) through a TSDBQuery
//                prepared once (SQLite: a prepared SELECT on its file, journal DELETE,
//                synchronous FULL)
//   TableScan    every row through a TSDBTable, reading INV_NO, PRO_QTY and PRICE and summing
//                the amounts (SQLite: a prepared SELECT of the three columns)
//   Restructure  a column added to the filled table: TSDBTable::RestructureTable (SQLite: the
//                copy into a new table and the rename, in one transaction)
//   Compact      the whole file compacted: TSDBDatabase::CompactDatabase (SQLite: VACUUM)
// Restructure and Compact start every iteration from a copy of the same file (not timed) and
// are timed by the clock, as their syncs wait for the device.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/local_session.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"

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
constexpr int kLookupCount = 10000;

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

// ---------------------------------------------------------------------------------------------
// Whole tables and files: the sales lines in a database file beside SQLite's file.

namespace files {

constexpr int kRowCount = 20000;

struct Line {
  std::string inv_no;
  int line_no;
  std::string pro_no;
  std::string pro_name;
  double qty;
  double unit_price;
  double price;
};

Line LineAt(int i) {
  char inv[16];
  std::snprintf(inv, sizeof inv, "INV12%06d", i / 5);
  char pro[16];
  std::snprintf(pro, sizeof pro, "P%06d", (i * 7919) % 2000);
  const double qty = 1 + i % 9;
  const double unit = 10 + (i % 97) * 0.25;
  return {inv, i % 5 + 1, pro, std::string("product ") + pro, qty, unit, qty * unit};
}

double ExpectedTotal() {
  double total = 0;
  for (int i = 0; i < kRowCount; ++i) total += LineAt(i).price;
  return total;
}

// The files both sides start from, made once: ours and SQLite's, each with the filled table.
class Files {
 public:
  static Files& Get() {
    static Files files;
    return files;
  }
  std::string folder;
  std::string ours;     // the pristine database file
  std::string theirs;   // the pristine SQLite file

 private:
  Files() {
    folder = bench::BenchFile("components");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ours = folder + "/pristine.sdb";
    theirs = folder + "/pristine.sqlite";
    MakeOurs();
    MakeTheirs();
  }

  void MakeOurs() {
    sdb::TSDBDatabase db(nullptr);
    db.SetDatabaseName("make");
    db.SetDatabaseFileName(ours);
    db.SilentMode = true;
    db.CreateDatabase();
    db.Open();
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName("make");
    t.SetTableName("LINES");
    t.FieldDefs().Add("INV_NO", sdb::TFieldType::ftString, 11);
    t.FieldDefs().Add("LINE_NO", sdb::TFieldType::ftInteger);
    t.FieldDefs().Add("PRO_NO", sdb::TFieldType::ftString, 15);
    t.FieldDefs().Add("PRO_NAME", sdb::TFieldType::ftString, 40);
    t.FieldDefs().Add("PRO_QTY", sdb::TFieldType::ftFloat);
    t.FieldDefs().Add("UNIT_PRICE", sdb::TFieldType::ftFloat);
    t.FieldDefs().Add("PRICE", sdb::TFieldType::ftFloat);
    t.FieldDefs().Add("STK_POST", sdb::TFieldType::ftFloat);
    t.IndexDefs().Add("PK", "INV_NO;LINE_NO", {sdb::TIndexOption::ixUnique});
    t.CreateTable();
    t.Open();
    db.StartTransaction();
    for (int i = 0; i < kRowCount; ++i) {
      const Line l = LineAt(i);
      t.AppendRecord({l.inv_no, l.line_no, l.pro_no, l.pro_name, l.qty, l.unit_price, l.price, 1.0});
    }
    db.Commit(true);
    t.Close();
    db.Close();
  }

  void MakeTheirs() {
    sqlite3* raw = nullptr;
    if (sqlite3_open(theirs.c_str(), &raw) != SQLITE_OK) std::abort();
    bench::SqliteDb db(raw);
    SqliteExec(raw,
               "CREATE TABLE LINES (INV_NO VARCHAR(11), LINE_NO INTEGER, PRO_NO VARCHAR(15), "
               "PRO_NAME VARCHAR(40), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, PRICE DOUBLE, "
               "STK_POST DOUBLE, PRIMARY KEY (INV_NO, LINE_NO))");
    SqliteExec(raw, "BEGIN");
    sqlite3_stmt* insert = SqlitePrepare(raw, "INSERT INTO LINES VALUES (?,?,?,?,?,?,?,1)");
    for (int i = 0; i < kRowCount; ++i) {
      const Line l = LineAt(i);
      sqlite3_bind_text(insert, 1, l.inv_no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, l.line_no);
      sqlite3_bind_text(insert, 3, l.pro_no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, l.pro_name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 5, l.qty);
      sqlite3_bind_double(insert, 6, l.unit_price);
      sqlite3_bind_double(insert, 7, l.price);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    SqliteExec(raw, "COMMIT");
  }
};

// A fresh copy of a pristine file at `path`.
void Lay(const std::string& pristine, const std::string& path) {
  std::filesystem::remove(path + ".tmp");
  std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
}

bench::SqliteDb SqliteOpen(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  return bench::SqliteDb(db);
}

void BM_Sdb_TableScan(benchmark::State& state) {
  EngineShared();  // the data-access layer
  Files& files = Files::Get();
  const std::string path = files.folder + "/scan.sdb";
  Lay(files.ours, path);
  sdb::TSDBDatabase db(nullptr);
  db.SetDatabaseName("scan");
  db.SetDatabaseFileName(path);
  db.SilentMode = true;
  db.Open();
  sdb::TSDBTable t(nullptr);
  t.SetDatabaseName("scan");
  t.SetTableName("LINES");
  const double expected = ExpectedTotal();
  for (auto _ : state) {
    t.Open();
    sdb::TSDBField& inv = t.FieldByName("INV_NO");
    sdb::TSDBField& qty = t.FieldByName("PRO_QTY");
    sdb::TSDBField& price = t.FieldByName("PRICE");
    double total = 0;
    size_t chars = 0;
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      chars += inv.AsString().size();
      total += price.AsFloat() + 0 * qty.AsFloat();
      ++rows;
    }
    t.Close();
    Check(state, rows == kRowCount && SameTotal(total, expected) && chars > 0, "wrong scan");
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Sqlite_TableScan(benchmark::State& state) {
  Files& files = Files::Get();
  bench::SqliteDb db = SqliteOpen(files.theirs);
  sqlite3_stmt* select = SqlitePrepare(db.get(), "SELECT INV_NO, PRO_QTY, PRICE FROM LINES");
  const double expected = ExpectedTotal();
  for (auto _ : state) {
    double total = 0;
    size_t chars = 0;
    int rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      chars += static_cast<size_t>(sqlite3_column_bytes(select, 0));
      total += sqlite3_column_double(select, 2) + 0 * sqlite3_column_double(select, 1);
      ++rows;
    }
    sqlite3_reset(select);
    Check(state, rows == kRowCount && SameTotal(total, expected) && chars > 0, "wrong scan");
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

// The lookup of the query component on the database file: the lines of 10k document numbers
// (some missing) through a TSDBQuery prepared once, beside SQLite's prepared statement on its
// file.
std::vector<std::string> FileLookupKeys(int& lines, double& total) {
  std::vector<std::string> keys;
  lines = 0;
  total = 0;
  for (int k = 0; k < kLookupCount; ++k) {
    const int document = (k * 7) % (kRowCount / 5 + kRowCount / 50);  // past the end: missing
    char inv[16];
    std::snprintf(inv, sizeof inv, "INV12%06d", document);
    keys.push_back(inv);
    if (document >= kRowCount / 5) continue;
    for (int i = document * 5; i < document * 5 + 5; ++i) {
      ++lines;
      total += LineAt(i).price;
    }
  }
  return keys;
}

void BM_Sdb_File_QueryLookup(benchmark::State& state) {
  EngineShared();  // the data-access layer
  Files& files = Files::Get();
  const std::string path = files.folder + "/lookup.sdb";
  Lay(files.ours, path);
  sdb::TSDBDatabase db(nullptr);
  db.SetDatabaseName("lookup");
  db.SetDatabaseFileName(path);
  db.SilentMode = true;
  db.MultiUser = true;  // as the club's workstations open data.sdb
  db.Open();
  {
    // The window's lookup is by document number alone: the index the club's invoice1 has.
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName("lookup");
    t.SetTableName("LINES");
    t.AddIndex("INV", "INV_NO", {});
  }
  sdb::TSDBQuery query(nullptr);
  query.SetDatabaseName("lookup");
  query.SetSQL(" select * from LINES where INV_NO =:mInv_No order by inv_no, line_no ");
  query.Prepare();
  sdb::TSDBQueryParam& number = query.ParamByName("mInv_No");
  int expected_lines = 0;
  double expected_total = 0;
  const std::vector<std::string> keys = FileLookupKeys(expected_lines, expected_total);
  for (auto _ : state) {
    int lines = 0;
    double total = 0;
    for (const std::string& key : keys) {
      query.Close();
      number.SetAsString(key);
      query.Open();
      sdb::TSDBField& price = query.FieldByName("PRICE");
      for (; !query.Eof(); query.Next()) {
        ++lines;
        total += price.AsFloat();
      }
    }
    Check(state, lines == expected_lines && SameTotal(total, expected_total), "lookups differ");
  }
  query.Close();
  query.UnPrepare();
  db.Close();
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Sqlite_File_QueryLookup(benchmark::State& state) {
  Files& files = Files::Get();
  bench::SqliteDb db = SqliteOpen(files.theirs);
  SqliteExec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  sqlite3_stmt* query =
      SqlitePrepare(db.get(), "SELECT * FROM LINES WHERE INV_NO = ?1 ORDER BY INV_NO, LINE_NO");
  int expected_lines = 0;
  double expected_total = 0;
  const std::vector<std::string> keys = FileLookupKeys(expected_lines, expected_total);
  for (auto _ : state) {
    int lines = 0;
    double total = 0;
    for (const std::string& key : keys) {
      sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      while (sqlite3_step(query) == SQLITE_ROW) {
        ++lines;
        total += sqlite3_column_double(query, 6);
      }
      sqlite3_reset(query);
    }
    Check(state, lines == expected_lines && SameTotal(total, expected_total), "lookups differ");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Sdb_Restructure(benchmark::State& state) {
  EngineShared();  // the data-access layer
  Files& files = Files::Get();
  const std::string path = files.folder + "/restructure.sdb";
  for (auto _ : state) {
    state.PauseTiming();
    Lay(files.ours, path);
    sdb::TSDBDatabase db(nullptr);
    db.SetDatabaseName("restructure");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    db.Open();
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName("restructure");
    t.SetTableName("LINES");
    t.UpdateIndexDefs();  // reads both lists, so the index comes along
    sdb::TSDBAdvFieldDef* extra = t.RestructureFieldDefs().Add();
    extra->Name = "DISCOUNT";
    extra->DataType = sdb::TSDBAdvancedFieldType::kFloat;
    state.ResumeTiming();
    std::string log;
    const bool done = t.RestructureTable(log);
    state.PauseTiming();
    t.Open();
    Check(state,
          done && t.RecordCount() == kRowCount && t.FindField("DISCOUNT") != nullptr &&
              t.IndexDefs().GetIndexForFields("INV_NO;LINE_NO", false) != nullptr,
          "wrong restructure");
    t.Close();
    db.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Sqlite_Restructure(benchmark::State& state) {
  Files& files = Files::Get();
  const std::string path = files.folder + "/restructure.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    Lay(files.theirs, path);
    bench::SqliteDb db = SqliteOpen(path);
    state.ResumeTiming();
    SqliteExec(db.get(), "BEGIN");
    SqliteExec(db.get(),
               "CREATE TABLE LINES_NEW (INV_NO VARCHAR(11), LINE_NO INTEGER, PRO_NO VARCHAR(15), "
               "PRO_NAME VARCHAR(40), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, PRICE DOUBLE, "
               "STK_POST DOUBLE, DISCOUNT DOUBLE, PRIMARY KEY (INV_NO, LINE_NO))");
    SqliteExec(db.get(), "INSERT INTO LINES_NEW SELECT *, NULL FROM LINES");
    SqliteExec(db.get(), "DROP TABLE LINES");
    SqliteExec(db.get(), "ALTER TABLE LINES_NEW RENAME TO LINES");
    SqliteExec(db.get(), "COMMIT");
    state.PauseTiming();
    sqlite3_stmt* count = SqlitePrepare(db.get(), "SELECT COUNT(DISCOUNT), COUNT(*) FROM LINES");
    const bool ok = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == 0 &&
                    sqlite3_column_int(count, 1) == kRowCount;
    sqlite3_finalize(count);
    Check(state, ok, "wrong restructure");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Sdb_Compact(benchmark::State& state) {
  EngineShared();  // the data-access layer
  Files& files = Files::Get();
  const std::string path = files.folder + "/compact.sdb";
  for (auto _ : state) {
    state.PauseTiming();
    Lay(files.ours, path);
    sdb::TSDBDatabase db(nullptr);
    db.SetDatabaseName("compact");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    state.ResumeTiming();
    const bool done = db.CompactDatabase();
    state.PauseTiming();
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName("compact");
    t.SetTableName("LINES");
    t.Open();
    Check(state, done && t.RecordCount() == kRowCount, "wrong compaction");
    t.Close();
    db.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Sqlite_Compact(benchmark::State& state) {
  Files& files = Files::Get();
  const std::string path = files.folder + "/compact.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    Lay(files.theirs, path);
    bench::SqliteDb db = SqliteOpen(path);
    state.ResumeTiming();
    SqliteExec(db.get(), "VACUUM");
    state.PauseTiming();
    sqlite3_stmt* count = SqlitePrepare(db.get(), "SELECT COUNT(*) FROM LINES");
    const bool ok = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == kRowCount;
    sqlite3_finalize(count);
    Check(state, ok, "wrong compaction");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

}  // namespace files

using files::BM_Sdb_Compact;
using files::BM_Sdb_File_QueryLookup;
using files::BM_Sqlite_File_QueryLookup;
using files::BM_Sdb_Restructure;
using files::BM_Sdb_TableScan;
using files::BM_Sqlite_Compact;
using files::BM_Sqlite_Restructure;
using files::BM_Sqlite_TableScan;

// Pairs registered side by side so the report reads ours, then SQLite, per operation.
BENCHMARK(BM_Sdb_QueryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_QueryLookup_Live)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_QueryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_File_QueryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_File_QueryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_TableScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_TableScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_Restructure)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite_Restructure)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sdb_Compact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite_Compact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();


}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
