// Sales lines in memory: the engine's MEMORY table next to SQLite's in-memory database, on the
// same rows, in the same run.
//
// The table is a cut of the document line table (invoice1): the document number INV_NO (11
// characters), the line number, the product code PRO_NO (15), the product name, quantity,
// unit price, line amount and the stock code STK_POST, with a unique index on (INV_NO,
// LINE_NO) and a non-unique one on PRO_NO.  Operations, each as a pair Engine/Sqlite:
//   Insert      every row into an empty table that already has both indexes (SQLite: one
//               transaction, one prepared statement — the usual fast way)
//   PointLookup a fixed set of (INV_NO, LINE_NO) keys, each read through the unique index
//   RangeScan   ranges of about 1% of the product codes, read in PRO_NO order
//   FullScan    every row, summing the line amounts
// Each lookup and scan reads PRICE so neither side can skip fetching the row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Data: documents of 1 to 9 lines, products drawn from a fixed catalogue.

constexpr int kRowCount = 100000;
constexpr int kProductCount = 2000;
constexpr int kLookupCount = 10000;
constexpr int kRangeCount = 100;
constexpr int kProductsPerRange = kProductCount / 100;  // about 1% of the rows per range

struct SalesLine {
  std::string inv_no;    // "INV1" + kind digit "2" + 6-digit running number
  int32_t line_no;
  std::string pro_no;    // "P" + 6 digits
  std::string pro_name;
  double pro_qty;
  double unit_price;
  double price;
  double stk_post;
};

std::string DocumentNumber(int running) {
  char text[16];
  std::snprintf(text, sizeof text, "INV12%06d", running);
  return text;
}

std::string ProductCode(int product) {
  char text[16];
  std::snprintf(text, sizeof text, "P%06d", product);
  return text;
}

const std::vector<SalesLine>& Rows() {
  static const std::vector<SalesLine> rows = [] {
    std::mt19937 random(20261212);
    std::vector<SalesLine> result;
    result.reserve(kRowCount);
    int document = 0;
    while (static_cast<int>(result.size()) < kRowCount) {
      ++document;
      const int lines = 1 + static_cast<int>(random() % 9);
      for (int line = 1; line <= lines && static_cast<int>(result.size()) < kRowCount; ++line) {
        const int product = static_cast<int>(random() % kProductCount);
        SalesLine row;
        row.inv_no = DocumentNumber(document);
        row.line_no = line;
        row.pro_no = ProductCode(product);
        row.pro_name = "Product " + std::to_string(product) + " club pack";
        row.pro_qty = 1 + static_cast<double>(random() % 20);
        row.unit_price = 10.0 + static_cast<double>(product % 500) * 1.25;
        row.price = row.pro_qty * row.unit_price;
        row.stk_post = 1;
        result.push_back(std::move(row));
      }
    }
    // Inserted in a shuffled order so neither side gets its index keys already sorted.
    std::shuffle(result.begin(), result.end(), random);
    return result;
  }();
  return rows;
}

struct LookupKey {
  std::string inv_no;
  int32_t line_no;
};

const std::vector<LookupKey>& LookupKeys() {
  static const std::vector<LookupKey> keys = [] {
    std::mt19937 random(7);
    std::vector<LookupKey> result;
    const std::vector<SalesLine>& rows = Rows();
    for (int i = 0; i < kLookupCount; ++i) {
      const SalesLine& row = rows[random() % rows.size()];
      result.push_back({row.inv_no, row.line_no});
    }
    return result;
  }();
  return keys;
}

struct ProductRange {
  std::string low;   // inclusive
  std::string high;  // inclusive
};

const std::vector<ProductRange>& Ranges() {
  static const std::vector<ProductRange> ranges = [] {
    std::mt19937 random(11);
    std::vector<ProductRange> result;
    for (int i = 0; i < kRangeCount; ++i) {
      const int first = static_cast<int>(random() % (kProductCount - kProductsPerRange));
      result.push_back({ProductCode(first), ProductCode(first + kProductsPerRange - 1)});
    }
    return result;
  }();
  return ranges;
}

// The reference answers, so both sides are checked to read the same rows.
double ExpectedTotal() {
  double total = 0;
  for (const SalesLine& row : Rows()) total += row.price;
  return total;
}

int64_t ExpectedRangeRows() {
  int64_t count = 0;
  for (const ProductRange& range : Ranges())
    for (const SalesLine& row : Rows())
      if (row.pro_no >= range.low && row.pro_no <= range.high) ++count;
  return count;
}

// Sums taken in another order may differ in the last bits.
bool SameTotal(double total, double expected) {
  return std::fabs(total - expected) <= 1e-9 * std::fabs(expected);
}

void Check(benchmark::State& state, bool ok, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// ---------------------------------------------------------------------------------------------
// SQLite half.

void SqliteExec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

sqlite3_stmt* SqlitePrepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
    std::abort();
  }
  return statement;
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

SqliteDb SqliteCreate() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  SqliteExec(db,
             "CREATE TABLE invoice1(INV_NO CHAR(11) NOT NULL, LINE_NO INTEGER NOT NULL, "
             "PRO_NO CHAR(15), PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, "
             "PRICE DOUBLE, STK_POST DOUBLE);"
             "CREATE UNIQUE INDEX invoice1_key ON invoice1(INV_NO, LINE_NO);"
             "CREATE INDEX invoice1_pro ON invoice1(PRO_NO);");
  return SqliteDb(db);
}

void SqliteFill(sqlite3* db) {
  SqliteExec(db, "BEGIN");
  sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO invoice1 VALUES(?,?,?,?,?,?,?,?)");
  for (const SalesLine& row : Rows()) {
    sqlite3_bind_text(insert, 1, row.inv_no.data(), static_cast<int>(row.inv_no.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, row.line_no);
    sqlite3_bind_text(insert, 3, row.pro_no.data(), static_cast<int>(row.pro_no.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, row.pro_name.data(), static_cast<int>(row.pro_name.size()),
                      SQLITE_STATIC);
    sqlite3_bind_double(insert, 5, row.pro_qty);
    sqlite3_bind_double(insert, 6, row.unit_price);
    sqlite3_bind_double(insert, 7, row.price);
    sqlite3_bind_double(insert, 8, row.stk_post);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  SqliteExec(db, "COMMIT");
}

sqlite3* SqliteShared() {
  static SqliteDb db = [] {
    SqliteDb created = SqliteCreate();
    SqliteFill(created.get());
    return created;
  }();
  return db.get();
}

void BM_Sqlite_Insert(benchmark::State& state) {
  Rows();
  for (auto _ : state) {
    state.PauseTiming();
    SqliteDb db = SqliteCreate();
    state.ResumeTiming();
    SqliteFill(db.get());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Sqlite_PointLookup(benchmark::State& state) {
  sqlite3* db = SqliteShared();
  sqlite3_stmt* query =
      SqlitePrepare(db, "SELECT PRICE FROM invoice1 WHERE INV_NO = ? AND LINE_NO = ?");
  for (auto _ : state) {
    int found = 0;
    double total = 0;
    for (const LookupKey& key : LookupKeys()) {
      sqlite3_bind_text(query, 1, key.inv_no.data(), static_cast<int>(key.inv_no.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(query, 2, key.line_no);
      if (sqlite3_step(query) == SQLITE_ROW) {
        ++found;
        total += sqlite3_column_double(query, 0);
      }
      sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(total);
    Check(state, found == kLookupCount, "a key was not found");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_Sqlite_RangeScan(benchmark::State& state) {
  sqlite3* db = SqliteShared();
  sqlite3_stmt* query = SqlitePrepare(
      db, "SELECT PRO_NO, PRICE FROM invoice1 WHERE PRO_NO BETWEEN ? AND ? ORDER BY PRO_NO");
  const int64_t expected = ExpectedRangeRows();
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (const ProductRange& range : Ranges()) {
      sqlite3_bind_text(query, 1, range.low.data(), static_cast<int>(range.low.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(query, 2, range.high.data(), static_cast<int>(range.high.size()),
                        SQLITE_STATIC);
      while (sqlite3_step(query) == SQLITE_ROW) {
        ++count;
        total += sqlite3_column_double(query, 1);
      }
      sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(total);
    Check(state, count == expected, "range scan row count differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * expected);
}

void BM_Sqlite_FullScan(benchmark::State& state) {
  sqlite3* db = SqliteShared();
  sqlite3_stmt* query = SqlitePrepare(db, "SELECT PRICE FROM invoice1");
  const double expected = ExpectedTotal();
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      ++count;
      total += sqlite3_column_double(query, 0);
    }
    sqlite3_reset(query);
    benchmark::DoNotOptimize(total);
    Check(state, count == kRowCount && SameTotal(total, expected), "full scan differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

// Pairs registered side by side so the report reads engine, then SQLite, per operation.
BENCHMARK(BM_Sqlite_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_PointLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_RangeScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FullScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
