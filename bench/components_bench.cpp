// The data-access components over a database file, beside SQLite over its own file, on the
// same sales lines (a cut of the document line table: INV_NO, LINE_NO, PRO_NO, PRO_NAME,
// PRO_QTY, UNIT_PRICE, PRICE, STK_POST, unique on (INV_NO, LINE_NO)).  Operations, each as a
// pair Sdb/Sqlite:
//   TableScan    every row through a TSDBTable, reading INV_NO, PRO_QTY and PRICE and summing
//                the amounts (SQLite: a prepared SELECT of the three columns)
//   Restructure  a column added to the filled table: TSDBTable::RestructureTable (SQLite: the
//                copy into a new table and the rename, in one transaction)
//   Compact      the whole file compacted: TSDBDatabase::CompactDatabase (SQLite: VACUUM)
// Restructure and Compact start every iteration from a copy of the same file (not timed) and
// are timed by the clock, as their syncs wait for the device.
// After the usual report a table gives our time per row over SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "bench_support.h"

namespace {

using bench::Check;
using bench::SameTotal;
using bench::SqliteExec;
using bench::SqlitePrepare;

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
    folder = (std::filesystem::temp_directory_path() / "sdb_components_bench").string();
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

// The data-access layer for the whole program run.
sdb::TSDBDataAccess& Access() {
  static sdb::TSDBDataAccess access;
  return access;
}

void BM_Sdb_TableScan(benchmark::State& state) {
  Access();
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

void BM_Sdb_Restructure(benchmark::State& state) {
  Access();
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
  Access();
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

}  // namespace

BENCHMARK(BM_Sdb_TableScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_TableScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sdb_Restructure)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite_Restructure)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sdb_Compact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite_Compact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
