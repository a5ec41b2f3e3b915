// The sales-lines workload shared by the benchmark programs: the rows, the keys and ranges
// read back, the reference answers, and the two tables that hold the rows — SQLite's
// in-memory database and the engine's MEMORY table driven through the local session and
// cursor, the way a dataset drives it.
//
// The table is a cut of the document line table (invoice1): the document number INV_NO (11
// characters), the line number, the product code PRO_NO (15), the product name, quantity,
// unit price, line amount and the stock code STK_POST, with a unique index on (INV_NO,
// LINE_NO) and a non-unique one on PRO_NO.  Both sides enforce the same rules: SQLite from its
// schema (NOT NULL, the unique index), the engine from the constraints the data-access layer
// derives from the same definitions (NOT NULL for the required fields, UNIQUE from the unique
// index), so a duplicate (INV_NO, LINE_NO) is refused on both sides.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/sql/sql_engine.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/record_id.h"
#include "bench/bench_support.h"

namespace sales {

// ---------------------------------------------------------------------------------------------
// Data: documents of 1 to 9 lines, products drawn from a fixed catalogue.

constexpr int kProductCount = 2000;
constexpr int kLookupCount = 10000;
constexpr int kRangeCount = 100;
constexpr int kProductsPerRange = kProductCount / 100;  // about 1% of the rows per range

struct SalesLine {
  std::string inv_no;  // "INV1" + kind digit "2" + 6-digit running number
  int32_t line_no;
  std::string pro_no;  // "P" + 6 digits
  std::string pro_name;
  double pro_qty;
  double unit_price;
  double price;
  double stk_post;
};

struct LookupKey {
  std::string inv_no;
  int32_t line_no;
};

struct ProductRange {
  std::string low;   // inclusive
  std::string high;  // inclusive
  int64_t rows;      // reference answer: the rows whose PRO_NO lies in the range
};

inline std::string DocumentNumber(int running) {
  char text[16];
  std::snprintf(text, sizeof text, "INV12%06d", running);
  return text;
}

inline std::string ProductCode(int product) {
  char text[16];
  std::snprintf(text, sizeof text, "P%06d", product);
  return text;
}

// One data set: the rows in insertion order, the keys a lookup reads, the ranges a scan reads
// and the reference total of PRICE.
struct SalesData {
  std::vector<SalesLine> rows;
  std::vector<LookupKey> keys;
  std::vector<ProductRange> ranges;
  double total = 0;
};

inline std::unique_ptr<SalesData> MakeSalesData(int64_t row_count) {
  auto data = std::make_unique<SalesData>();
  std::mt19937 random(20261212);
  std::vector<SalesLine>& rows = data->rows;
  rows.reserve(static_cast<size_t>(row_count));
  std::vector<int64_t> per_product(kProductCount, 0);
  int document = 0;
  while (static_cast<int64_t>(rows.size()) < row_count) {
    ++document;
    const int lines = 1 + static_cast<int>(random() % 9);
    for (int line = 1; line <= lines && static_cast<int64_t>(rows.size()) < row_count; ++line) {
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
      ++per_product[static_cast<size_t>(product)];
      data->total += row.price;
      rows.push_back(std::move(row));
    }
  }
  // Inserted in a shuffled order so neither side gets its index keys already sorted.
  std::shuffle(rows.begin(), rows.end(), random);

  std::mt19937 pick(7);
  for (int i = 0; i < kLookupCount; ++i) {
    const SalesLine& row = rows[pick() % rows.size()];
    data->keys.push_back({row.inv_no, row.line_no});
  }
  std::mt19937 span(11);
  for (int i = 0; i < kRangeCount; ++i) {
    const int first = static_cast<int>(span() % (kProductCount - kProductsPerRange));
    int64_t count = 0;
    for (int p = first; p < first + kProductsPerRange; ++p) count += per_product[static_cast<size_t>(p)];
    data->ranges.push_back({ProductCode(first), ProductCode(first + kProductsPerRange - 1), count});
  }
  return data;
}

// The data set of `row_count` rows, made on first use and kept to the end of the program.
inline const SalesData& Data(int64_t row_count) {
  static std::map<int64_t, std::unique_ptr<SalesData>> sets;
  std::unique_ptr<SalesData>& set = sets[row_count];
  if (!set) set = MakeSalesData(row_count);
  return *set;
}

inline int64_t RangeRows(const SalesData& data, int64_t ranges) {
  int64_t count = 0;
  for (int64_t i = 0; i < ranges; ++i) count += data.ranges[static_cast<size_t>(i)].rows;
  return count;
}

// The two filter conditions, as SQL text for both sides: one the product index serves (about
// 1% of the rows), one no index can (about 10%).
constexpr const char* kIndexedCondition = "PRO_NO >= 'P000500' AND PRO_NO <= 'P000519'";
constexpr const char* kScanCondition = "PRO_QTY > 18";

struct FilterAnswer {
  int64_t rows = 0;
  double total = 0;
};

// Reference answer of a filter: the rows it selects and their total PRICE.
inline FilterAnswer ExpectedFilter(const SalesData& data, bool indexed) {
  FilterAnswer answer;
  for (const SalesLine& row : data.rows) {
    const bool selected = indexed ? row.pro_no >= "P000500" && row.pro_no <= "P000519"
                                  : row.pro_qty > 18;
    if (!selected) continue;
    ++answer.rows;
    answer.total += row.price;
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------
// SQLite half (the SQLite calls themselves: bench_support.h).

using bench::SameTotal;
using bench::SqliteBindText;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;

inline SqliteDb SqliteCreate() {
  SqliteDb created = bench::SqliteOpenMemory();
  sqlite3* db = created.get();
  SqliteExec(db,
             "CREATE TABLE invoice1(INV_NO CHAR(11) NOT NULL, LINE_NO INTEGER NOT NULL, "
             "PRO_NO CHAR(15), PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, "
             "PRICE DOUBLE, STK_POST DOUBLE);"
             "CREATE UNIQUE INDEX invoice1_key ON invoice1(INV_NO, LINE_NO);"
             "CREATE INDEX invoice1_pro ON invoice1(PRO_NO);");
  return created;
}

// One transaction, one prepared statement: the usual fast way.
inline void SqliteFill(sqlite3* db, const std::vector<SalesLine>& rows) {
  SqliteExec(db, "BEGIN");
  sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO invoice1 VALUES(?,?,?,?,?,?,?,?)");
  for (const SalesLine& row : rows) {
    SqliteBindText(insert, 1, row.inv_no);
    sqlite3_bind_int(insert, 2, row.line_no);
    SqliteBindText(insert, 3, row.pro_no);
    SqliteBindText(insert, 4, row.pro_name);
    sqlite3_bind_double(insert, 5, row.pro_qty);
    sqlite3_bind_double(insert, 6, row.unit_price);
    sqlite3_bind_double(insert, 7, row.price);
    sqlite3_bind_double(insert, 8, row.stk_post);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite: insert refused: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  SqliteExec(db, "COMMIT");
}

// A filled database per row count, kept to the end of the program.
inline sqlite3* SqliteShared(int64_t row_count) {
  static std::map<int64_t, SqliteDb> databases;
  SqliteDb& db = databases[row_count];
  if (!db) {
    db = SqliteCreate();
    SqliteFill(db.get(), Data(row_count).rows);
  }
  return db.get();
}

// Steps through the statement's rows adding up column `price`, then resets it; the rows
// counted.
inline int64_t SqliteSumRows(sqlite3_stmt* statement, int price, double& total) {
  int64_t count = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++count;
    total += sqlite3_column_double(statement, price);
  }
  sqlite3_reset(statement);
  return count;
}

// The same reads as the engine's, each with its own prepared statement.
class SqliteReader {
 public:
  explicit SqliteReader(sqlite3* db)
      : lookup_(SqlitePrepare(db, "SELECT PRICE FROM invoice1 WHERE INV_NO = ? AND LINE_NO = ?")),
        range_(SqlitePrepare(db,
                             "SELECT PRO_NO, PRICE FROM invoice1 WHERE PRO_NO BETWEEN ? AND ? "
                             "ORDER BY PRO_NO")),
        scan_(SqlitePrepare(db, "SELECT PRICE FROM invoice1")) {}
  ~SqliteReader() {
    sqlite3_finalize(lookup_);
    sqlite3_finalize(range_);
    sqlite3_finalize(scan_);
  }
  SqliteReader(const SqliteReader&) = delete;
  SqliteReader& operator=(const SqliteReader&) = delete;

  bool Lookup(const LookupKey& key, double& price) {
    SqliteBindText(lookup_, 1, key.inv_no);
    sqlite3_bind_int(lookup_, 2, key.line_no);
    const bool found = sqlite3_step(lookup_) == SQLITE_ROW;
    if (found) price = sqlite3_column_double(lookup_, 0);
    sqlite3_reset(lookup_);
    return found;
  }

  int64_t Range(const ProductRange& range, double& total) {
    SqliteBindText(range_, 1, range.low);
    SqliteBindText(range_, 2, range.high);
    return SqliteSumRows(range_, 1, total);
  }

  int64_t Scan(double& total) { return SqliteSumRows(scan_, 0, total); }

 private:
  sqlite3_stmt* lookup_;
  sqlite3_stmt* range_;
  sqlite3_stmt* scan_;
};

// ---------------------------------------------------------------------------------------------
// Engine half: a MEMORY table through the local session and cursor, the way a dataset drives
// them (field values in the data-access form, Insert + Post per row, FindKey on a key buffer,
// a range on the cursor's index, GetRecord moves).

enum EngineField : int32_t {
  kInvNo, kLineNo, kProNo, kProName, kProQty, kUnitPrice, kPrice, kStkPost
};
constexpr const char* kKeyIndex = "invoice1_key";
constexpr const char* kProductIndex = "invoice1_pro";

inline void AddField(sdb::TSDBFieldDefs& defs, const char* name, sdb::TSDBAdvancedFieldType type,
                     int32_t size) {
  sdb::TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
}

inline void AddIndex(sdb::TSDBIndexDefs& defs, const char* name, std::vector<std::string> columns,
                     bool unique) {
  sdb::TSDBIndexDef* index = defs.AddIndexDef();
  index->Name = name;
  index->SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                    std::vector<std::string>(columns.size(), "CASE"));
  for (sdb::TSDBIndexColumn& column : index->Columns) column.MaxIndexedSize = 0;
  index->Unique = unique ? 255 : 0;
}

inline void AddNotNull(sdb::TSDBConstraintDefs& defs, const char* field_name) {
  defs.AddNotNull()->TargetName = field_name;
}

// One session on "MEMORY" and one cursor on the table, with its record buffer.  Tables that
// live side by side need names of their own (creating a table drops one of the same name).
class EngineTable {
 public:
  explicit EngineTable(const std::string& table_name) {
    static const bool registered = [] {
      sdb::InstallLocalEngines();
      sdb::InstallSQLEngine();  // filter texts are parsed by the SQL side
      return true;
    }();
    (void)registered;
    session_.DatabaseName = "MEMORY";
    session_.SetConnected(true);
    cursor_.Session = &session_;
    cursor_.TableName = table_name;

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
    // As the data-access layer makes them: NOT NULL for the required fields, then one
    // constraint per primary or unique index.
    sdb::TSDBConstraintDefs constraints;
    AddNotNull(constraints, "INV_NO");
    AddNotNull(constraints, "LINE_NO");
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
      sdb::IndexDefToConstraints(*indexes.GetItem(i), constraints);
    cursor_.CreateTable(&fields, &indexes, &constraints);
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

  // Inserts one row; false when the engine refuses it (Status and ErrorText tell why).
  bool Insert(const SalesLine& row) {
    uint8_t* buffer = cursor_.RecordBuffer;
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
    return cursor_.Status() == sdb::TSDBCursorStatus::kDone;
  }

  void Fill(const std::vector<SalesLine>& rows) {
    for (const SalesLine& row : rows) {
      if (!Insert(row)) {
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
    cursor_.CancelRange();
    cursor_.SetIndexName(name);
    cursor_.KeyBuffer = key_;
    cursor_.KeyFieldCount = name == kKeyIndex ? 2 : 1;
    cursor_.InitRecordBuffer(key_);
  }

  void UseStorageOrder() {
    cursor_.CancelRange();
    cursor_.SetIndexName("");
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

  // The rows of one range on the product index, read through a range on the cursor.
  int64_t Range(const ProductRange& range, double& total) {
    SetProductRange(range);
    return ScanFromFirst(total);
  }

  // The same rows without a range on the cursor: FindKey (>=) on the low code, then the
  // index order up to the high code.
  int64_t SeekAndWalk(const ProductRange& range, double& total) {
    SetText(kProNo, key_, range.low);
    if (!cursor_.FindKey(sdb::scGreaterOrEqual)) return 0;
    int64_t count = 0;
    double price = 0;
    char code[16];
    for (sdb::TSDBGetRecordMode mode = sdb::grmCurrent;
         cursor_.GetRecord(mode) == sdb::grrRecord; mode = sdb::grmNext) {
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

// A filled table per row count, kept to the end of the program.
inline EngineTable& EngineShared(int64_t row_count) {
  static std::map<int64_t, EngineTable*> tables;  // live to the end of the program
  EngineTable*& table = tables[row_count];
  if (table == nullptr) {
    table = new EngineTable("invoice1_" + std::to_string(row_count));
    table->Fill(Data(row_count).rows);
  }
  return *table;
}

}  // namespace sales
