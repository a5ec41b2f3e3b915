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
//   RangeScan   ranges of about 1% of the product codes, read in PRO_NO order (ours: a range
//               set on the cursor's index; RangeScan_SeekWalk: FindKey on the low code, then
//               the index order until past the high code)
//   FullScan    every row, summing the line amounts
//   FilterIndexed / FilterScan  a filtered walk, summing the line amounts of the rows a
//               condition selects: one the product index serves (about 1% of the rows), one
//               no index can (about 10%).  Ours: the filter text set on the cursor (parsed
//               each time) and the cursor walked in storage order; SQLite: a prepared SELECT
//               with the same WHERE.
// Each lookup and scan reads PRICE so neither side can skip fetching the row.  The engine is
// driven through the local session and cursor on "MEMORY", as a dataset drives it.  After the
// usual report a table gives our time per row over SQLite's for each operation.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/sql/sql_engine.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/table/record_id.h"
#include "bench_support.h"

namespace {

using bench::Check;
using bench::SameTotal;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqliteOpenMemory;
using bench::SqlitePrepare;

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

int64_t ExpectedRangeRows(int64_t ranges) {
  int64_t count = 0;
  for (int64_t i = 0; i < ranges; ++i)
    for (const SalesLine& row : Rows()) {
      const ProductRange& range = Ranges()[static_cast<size_t>(i)];
      if (row.pro_no >= range.low && row.pro_no <= range.high) ++count;
    }
  return count;
}

// The two filter conditions, as SQL text for both sides.
constexpr const char* kIndexedCondition = "PRO_NO >= 'P000500' AND PRO_NO <= 'P000519'";
constexpr const char* kScanCondition = "PRO_QTY > 18";

struct FilterAnswer {
  int64_t rows = 0;
  double total = 0;
};

FilterAnswer ExpectedFilter(bool indexed) {
  FilterAnswer answer;
  for (const SalesLine& row : Rows()) {
    const bool selected = indexed ? row.pro_no >= "P000500" && row.pro_no <= "P000519"
                                  : row.pro_qty > 18;
    if (!selected) continue;
    ++answer.rows;
    answer.total += row.price;
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------
// SQLite half.

SqliteDb SqliteCreate() {
  SqliteDb created = SqliteOpenMemory();
  sqlite3* db = created.get();
  SqliteExec(db,
             "CREATE TABLE invoice1(INV_NO CHAR(11) NOT NULL, LINE_NO INTEGER NOT NULL, "
             "PRO_NO CHAR(15), PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, "
             "PRICE DOUBLE, STK_POST DOUBLE);"
             "CREATE UNIQUE INDEX invoice1_key ON invoice1(INV_NO, LINE_NO);"
             "CREATE INDEX invoice1_pro ON invoice1(PRO_NO);");
  return created;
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
  const int64_t keys = state.range(0);
  for (auto _ : state) {
    int64_t found = 0;
    double total = 0;
    for (int64_t i = 0; i < keys; ++i) {
      const LookupKey& key = LookupKeys()[static_cast<size_t>(i)];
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
    Check(state, found == keys, "a key was not found");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * keys);
}

void BM_Sqlite_RangeScan(benchmark::State& state) {
  sqlite3* db = SqliteShared();
  sqlite3_stmt* query = SqlitePrepare(
      db, "SELECT PRO_NO, PRICE FROM invoice1 WHERE PRO_NO BETWEEN ? AND ? ORDER BY PRO_NO");
  const int64_t ranges = state.range(0);
  const int64_t expected = ExpectedRangeRows(ranges);
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (int64_t i = 0; i < ranges; ++i) {
      const ProductRange& range = Ranges()[static_cast<size_t>(i)];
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

// Steps `query` (its first column is PRICE) to the end, summing; the number of rows.
int64_t SqliteSumAll(sqlite3_stmt* query, double& total) {
  int64_t count = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    ++count;
    total += sqlite3_column_double(query, 0);
  }
  sqlite3_reset(query);
  return count;
}

void BM_Sqlite_FullScan(benchmark::State& state) {
  sqlite3* db = SqliteShared();
  sqlite3_stmt* query = SqlitePrepare(db, "SELECT PRICE FROM invoice1");
  const double expected = ExpectedTotal();
  for (auto _ : state) {
    double total = 0;
    const int64_t count = SqliteSumAll(query, total);
    benchmark::DoNotOptimize(total);
    Check(state, count == kRowCount && SameTotal(total, expected), "full scan differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kRowCount);
}


void SqliteFilter(benchmark::State& state, bool indexed) {
  sqlite3* db = SqliteShared();
  const std::string sql = std::string("SELECT PRICE FROM invoice1 WHERE ") +
                          (indexed ? kIndexedCondition : kScanCondition);
  sqlite3_stmt* query = SqlitePrepare(db, sql.c_str());
  const FilterAnswer expected = ExpectedFilter(indexed);
  for (auto _ : state) {
    double total = 0;
    const int64_t count = SqliteSumAll(query, total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected.rows && SameTotal(total, expected.total), "filter differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * expected.rows);
}

void BM_Sqlite_FilterIndexed(benchmark::State& state) { SqliteFilter(state, true); }
void BM_Sqlite_FilterScan(benchmark::State& state) { SqliteFilter(state, false); }

// ---------------------------------------------------------------------------------------------
// Engine half: a MEMORY table through the local session and cursor, the way a dataset drives
// them (field values in the data-access form, Insert + Post per row, FindKey on a key buffer,
// a range on the cursor's index, GetRecord moves).

enum EngineField : int32_t {
  kInvNo, kLineNo, kProNo, kProName, kProQty, kUnitPrice, kPrice, kStkPost
};
constexpr const char* kKeyIndex = "invoice1_key";
constexpr const char* kProductIndex = "invoice1_pro";

void AddField(sdb::TSDBFieldDefs& defs, const char* name, sdb::TSDBAdvancedFieldType type,
              int32_t size) {
  sdb::TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
}

void AddIndex(sdb::TSDBIndexDefs& defs, const char* name, std::vector<std::string> columns,
              bool unique) {
  sdb::TSDBIndexDef* index = defs.AddIndexDef();
  index->Name = name;
  index->SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                    std::vector<std::string>(columns.size(), "CASE"));
  for (sdb::TSDBIndexColumn& column : index->Columns) column.MaxIndexedSize = 0;
  index->Unique = unique ? 255 : 0;
}

// One session on "MEMORY" and one cursor on the table, with its record buffer.
class EngineTable {
 public:
  EngineTable() {
    static const bool registered = [] {
      sdb::InstallLocalEngines();
      sdb::InstallSQLEngine();
      return true;
    }();
    (void)registered;
    session_.DatabaseName = "MEMORY";
    session_.SetConnected(true);
    cursor_.Session = &session_;
    cursor_.TableName = "invoice1";

    using T = sdb::TSDBAdvancedFieldType;
    sdb::TSDBFieldDefs fields;
    AddField(fields, "INV_NO", T::kChar, 11);
    AddField(fields, "LINE_NO", T::kInteger, 0);
    AddField(fields, "PRO_NO", T::kChar, 15);
    AddField(fields, "PRO_NAME", T::kString, 50);
    AddField(fields, "PRO_QTY", T::kFloat, 0);
    AddField(fields, "UNIT_PRICE", T::kFloat, 0);
    AddField(fields, "PRICE", T::kFloat, 0);
    AddField(fields, "STK_POST", T::kFloat, 0);
    sdb::TSDBIndexDefs indexes;
    AddIndex(indexes, kKeyIndex, {"INV_NO", "LINE_NO"}, true);
    AddIndex(indexes, kProductIndex, {"PRO_NO"}, false);
    cursor_.CreateTable(&fields, &indexes, nullptr);
    cursor_.OpenTable(nullptr, nullptr, nullptr);
    cursor_.InitFieldDefs();
    cursor_.RecordBuffer = cursor_.AllocRecordBuffer();
    low_ = cursor_.AllocRecordBuffer();
    high_ = cursor_.AllocRecordBuffer();
    key_ = cursor_.AllocRecordBuffer();
  }

  ~EngineTable() {
    cursor_.CancelRange();
    cursor_.KeyBuffer = nullptr;
    cursor_.FreeRecordBuffer(key_);
    cursor_.FreeRecordBuffer(high_);
    cursor_.FreeRecordBuffer(low_);
    cursor_.FreeRecordBuffer(cursor_.RecordBuffer);
    cursor_.DeleteTable();
  }
  EngineTable(const EngineTable&) = delete;
  EngineTable& operator=(const EngineTable&) = delete;

  // A text in the data-access form of a CHAR/VARCHAR field (the buffer bytes, zero-ended).
  void SetText(int32_t field_no, uint8_t* buffer, const std::string& text) {
    std::memset(text_, 0, sizeof text_);
    std::memcpy(text_, text.data(), text.size());
    cursor_.SetFieldData(field_no, buffer, text_);
  }

  void Fill() {
    uint8_t* buffer = cursor_.RecordBuffer;
    for (const SalesLine& row : Rows()) {
      cursor_.InitRecord(buffer, true);
      SetText(kInvNo, buffer, row.inv_no);
      cursor_.SetFieldData(kLineNo, buffer, &row.line_no);
      SetText(kProNo, buffer, row.pro_no);
      SetText(kProName, buffer, row.pro_name);
      cursor_.SetFieldData(kProQty, buffer, &row.pro_qty);
      cursor_.SetFieldData(kUnitPrice, buffer, &row.unit_price);
      cursor_.SetFieldData(kPrice, buffer, &row.price);
      cursor_.SetFieldData(kStkPost, buffer, &row.stk_post);
      cursor_.Insert();
      cursor_.Post(true);
      if (cursor_.Status() != sdb::TSDBCursorStatus::kDone) {
        std::fprintf(stderr, "engine: insert refused, status %d %s\n",
                     static_cast<int>(cursor_.Status()), cursor_.ErrorText().c_str());
        std::abort();
      }
    }
  }

  // Reads PRICE of the record with the key; false when there is none.
  bool Lookup(const LookupKey& key, double& price) {
    SetText(kInvNo, key_, key.inv_no);
    cursor_.SetFieldData(kLineNo, key_, &key.line_no);
    if (!cursor_.FindKey(sdb::scEqual)) return false;
    if (cursor_.GetRecord(sdb::grmCurrent) != sdb::grrRecord) return false;
    return cursor_.GetFieldData(kPrice, cursor_.RecordBuffer, &price);
  }

  void UseIndex(const char* name) {
    cursor_.SetIndexName(name);
    cursor_.KeyBuffer = key_;
    cursor_.KeyFieldCount = name == kKeyIndex ? 2 : 1;
    cursor_.InitRecordBuffer(key_);
  }

  void SetProductRange(const ProductRange& range) {
    SetText(kProNo, low_, range.low);
    SetText(kProNo, high_, range.high);
    cursor_.SetRange(low_, high_, 1, 1, false, false);
  }

  // Rows from the first in the cursor's order (its index and range), summing PRICE.
  int64_t ScanFromFirst(double& total) {
    cursor_.First();
    int64_t count = 0;
    double price = 0;
    while (cursor_.GetRecord(sdb::grmNext) == sdb::grrRecord) {
      ++count;
      if (cursor_.GetFieldData(kPrice, cursor_.RecordBuffer, &price)) total += price;
    }
    return count;
  }

  // The same rows without a range on the cursor: FindKey (>=) on the low code, then the
  // index order up to the high code.
  int64_t SeekAndWalk(const ProductRange& range, double& total) {
    SetText(kProNo, key_, range.low);
    if (!cursor_.FindKey(sdb::scGreaterOrEqual)) return 0;
    int64_t count = 0;
    double price = 0;
    char code[16];
    for (sdb::TSDBGetRecordMode mode = sdb::grmCurrent; cursor_.GetRecord(mode) == sdb::grrRecord;
         mode = sdb::grmNext) {
      if (!cursor_.GetFieldData(kProNo, cursor_.RecordBuffer, code) ||
          range.high.compare(code) < 0)
        break;
      ++count;
      if (cursor_.GetFieldData(kPrice, cursor_.RecordBuffer, &price)) total += price;
    }
    return count;
  }

  sdb::TSDBLocalCursor& cursor() { return cursor_; }

 private:
  sdb::TSDBLocalSession session_;
  sdb::TSDBLocalCursor cursor_;
  uint8_t* low_ = nullptr;
  uint8_t* high_ = nullptr;
  uint8_t* key_ = nullptr;
  uint8_t text_[64] = {};
};

EngineTable& EngineShared() {
  static EngineTable* table = [] {
    auto* created = new EngineTable();  // lives to the end of the program
    created->Fill();
    return created;
  }();
  return *table;
}

void BM_Engine_Insert(benchmark::State& state) {
  Rows();
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<EngineTable>();
    state.ResumeTiming();
    table->Fill();
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_Engine_PointLookup(benchmark::State& state) {
  EngineTable& table = EngineShared();
  table.cursor().CancelRange();
  table.UseIndex(kKeyIndex);
  const int64_t keys = state.range(0);
  for (auto _ : state) {
    int64_t found = 0;
    double total = 0;
    for (int64_t i = 0; i < keys; ++i) {
      double price = 0;
      if (table.Lookup(LookupKeys()[static_cast<size_t>(i)], price)) {
        ++found;
        total += price;
      }
    }
    benchmark::DoNotOptimize(total);
    Check(state, found == keys, "a key was not found");
  }
  state.SetItemsProcessed(state.iterations() * keys);
}

void BM_Engine_RangeScan(benchmark::State& state) {
  EngineTable& table = EngineShared();
  table.UseIndex(kProductIndex);
  const int64_t ranges = state.range(0);
  const int64_t expected = ExpectedRangeRows(ranges);
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (int64_t i = 0; i < ranges; ++i) {
      table.SetProductRange(Ranges()[static_cast<size_t>(i)]);
      count += table.ScanFromFirst(total);
    }
    benchmark::DoNotOptimize(total);
    Check(state, count == expected, "range scan row count differs");
  }
  table.cursor().CancelRange();
  state.SetItemsProcessed(state.iterations() * expected);
}

// Not a pair of its own: what the range scan costs when the client walks the index itself.
void BM_Engine_RangeScan_SeekWalk(benchmark::State& state) {
  EngineTable& table = EngineShared();
  table.cursor().CancelRange();
  table.UseIndex(kProductIndex);
  const int64_t ranges = state.range(0);
  const int64_t expected = ExpectedRangeRows(ranges);
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (int64_t i = 0; i < ranges; ++i)
      count += table.SeekAndWalk(Ranges()[static_cast<size_t>(i)], total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected, "range walk row count differs");
  }
  state.SetItemsProcessed(state.iterations() * expected);
}

void BM_Engine_FullScan(benchmark::State& state) {
  EngineTable& table = EngineShared();
  table.cursor().CancelRange();
  table.cursor().SetIndexName("");
  const double expected = ExpectedTotal();
  for (auto _ : state) {
    double total = 0;
    const int64_t count = table.ScanFromFirst(total);
    benchmark::DoNotOptimize(total);
    Check(state, count == kRowCount && SameTotal(total, expected), "full scan differs");
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void EngineFilter(benchmark::State& state, bool indexed) {
  EngineTable& table = EngineShared();
  sdb::TSDBLocalCursor& cursor = table.cursor();
  cursor.CancelRange();
  cursor.SetIndexName("");
  const FilterAnswer expected = ExpectedFilter(indexed);
  for (auto _ : state) {
    cursor.SetFilterText(indexed ? kIndexedCondition : kScanCondition, false, false);
    double total = 0;
    const int64_t count = table.ScanFromFirst(total);
    benchmark::DoNotOptimize(total);
    Check(state, count == expected.rows && SameTotal(total, expected.total), "filter differs");
  }
  cursor.CancelFilter();
  state.SetItemsProcessed(state.iterations() * expected.rows);
}

void BM_Engine_FilterIndexed(benchmark::State& state) { EngineFilter(state, true); }
void BM_Engine_FilterScan(benchmark::State& state) { EngineFilter(state, false); }

// Pairs registered side by side so the report reads engine, then SQLite, per operation.
// Point lookups and range scans take the number of keys / ranges as their argument.
BENCHMARK(BM_Engine_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_PointLookup)->Arg(kLookupCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_PointLookup)->Arg(kLookupCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RangeScan)->Arg(kRangeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_RangeScan)->Arg(kRangeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RangeScan_SeekWalk)->Arg(kRangeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FilterIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FilterIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FilterScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FilterScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
