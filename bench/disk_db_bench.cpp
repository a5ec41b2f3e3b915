// Sales lines on disk: the engine's database file (durable commit on) next to a SQLite file
// database in journal_mode=DELETE with synchronous=FULL (the main peer) and in WAL mode (also
// synchronous=FULL), in one folder on a disk file system, on the rows of the memory benchmark
// (sales_lines_bench.cpp: the document line table with its unique key and product index).
//
// The folder is SDB_BENCH_DIR, by default bench-data in the build folder; a folder on tmpfs
// is refused (its syncs cost nothing).  Operations, each for the peers Disk, SqliteDelete and
// SqliteWal:
//   BulkInsert        every row into a new file, in one transaction
//   SingleRowCommit   one row per commit (ours: a Post outside a transaction) into a table of
//                     its own in the filled file; p50 and p99 of a commit as counters (ms)
//   PointLookup       a fixed set of (INV_NO, LINE_NO) keys through the unique index
//   RangeScan         ranges of about 1% of the product codes in PRO_NO order
//   FullScan          every row, summing the line amounts
//   ConcurrentCommit  4 processes (this program started again as a worker) each committing
//                     single rows into one table at the same time: commits per second
// Our side runs through the local session and cursor on the file, as a dataset drives it,
// multi-user (so every read and change takes its table locks as in the program).  After the
// usual report a table per SQLite mode gives our time per item over SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "bench_support.h"

namespace {

using bench::Check;
using bench::SameTotal;
using bench::SqliteExec;
using bench::SqliteBindText;
using bench::SqlitePrepare;

// ---------------------------------------------------------------------------------------------
// Data: as the memory benchmark's.

constexpr int kRowCount = 100000;
// Product codes are drawn from 0 to 1999, so 100000 rows give about 50 rows per product, and a
// range of 20 products about 1000 rows.
constexpr int kProductCount = 2000;
constexpr int kLookupCount = 10000;
constexpr int kRangeCount = 100;
constexpr int kProductsPerRange = kProductCount / 100;
constexpr int kSingleCommits = 200;
constexpr int kWorkers = 4;
// One round of ConcurrentCommit makes 4 * 50 = 200 commits, as many as one iteration of
// SingleRowCommit.
constexpr int kWorkerCommits = 50;

// The members follow the column order of both tables. Their C++ types matter too: the engine side
// passes the addresses of line_no and the doubles straight to SetFieldData.
struct SalesLine {
  std::string inv_no;
  int32_t line_no;
  std::string pro_no;
  std::string pro_name;
  double pro_qty;
  double unit_price;
  double price;
  double stk_post;
};

// The result has 4 + 1 + 6 = 11 characters, which just fills the CHAR(11) key column, as long as
// `kind` is one digit and `running` stays below a million. DocumentNumber(2, 57) is "INV12000057".
std::string DocumentNumber(int kind, int running) {
  char text[16];
  std::snprintf(text, sizeof text, "INV1%d%06d", kind, running);
  return text;
}

// The zero padding makes text order equal number order. The range ends and the string comparisons
// in ExpectedRangeRows depend on that.
std::string ProductCode(int product) {
  char text[16];
  std::snprintf(text, sizeof text, "P%06d", product);
  return text;
}

// Takes two draws from `random`, first the product and then the quantity; a change in their number
// or order changes every later row. Product 1234 costs 10 + (1234 % 500) * 1.25 = 302.5. All
// amounts are multiples of 0.25, which a double holds exactly.
SalesLine MakeLine(std::mt19937& random, const std::string& inv_no, int line) {
  const int product = static_cast<int>(random() % kProductCount);
  SalesLine row;
  row.inv_no = inv_no;
  row.line_no = line;
  row.pro_no = ProductCode(product);
  row.pro_name = "Product " + std::to_string(product) + " club pack";
  row.pro_qty = 1 + static_cast<double>(random() % 20);
  row.unit_price = 10.0 + static_cast<double>(product % 500) * 1.25;
  row.price = row.pro_qty * row.unit_price;
  row.stk_post = 1;
  return row;
}

// Built on the first call and kept for the whole run. The seed is fixed, so each peer stores the
// same rows in the same order and the expected totals can be worked out from this vector.
const std::vector<SalesLine>& Rows() {
  static const std::vector<SalesLine> rows = [] {
    std::mt19937 random(20261212);
    std::vector<SalesLine> result;
    result.reserve(kRowCount);
    int document = 0;
    while (static_cast<int>(result.size()) < kRowCount) {
      ++document;
      // A document has 1 to 9 lines numbered from 1, so the pair of document and line never
      // repeats. The last document is cut short when the row count is reached.
      const int lines = 1 + static_cast<int>(random() % 9);
      for (int line = 1; line <= lines && static_cast<int>(result.size()) < kRowCount; ++line)
        result.push_back(MakeLine(random, DocumentNumber(2, document), line));
    }
    // Without the shuffle the keys would arrive in ascending order and each insert would land at
    // the end of the unique index.
    std::shuffle(result.begin(), result.end(), random);
    return result;
  }();
  return rows;
}

// The rows of the commit benchmarks: document kind `kind`, one line each.
SalesLine CommitLine(int kind, int running) {
  // The seed depends on the two arguments alone, so a row is the same whichever process makes it
  // and whatever was made before: CommitLine(3, 1) seeds with 3000010. The line number is fixed at
  // 1, so the document number alone must keep the key unique.
  std::mt19937 random(static_cast<uint32_t>(kind * 1000003 + running));
  return MakeLine(random, DocumentNumber(kind, running), 1);
}

struct LookupKey {
  std::string inv_no;
  int32_t line_no;
};

// Keys are picked from existing rows, so each lookup must succeed, which PointLookup checks. The
// same key may be picked more than once.
const std::vector<LookupKey>& LookupKeys() {
  static const std::vector<LookupKey> keys = [] {
    std::mt19937 random(7);
    std::vector<LookupKey> result;
    for (int i = 0; i < kLookupCount; ++i) {
      const SalesLine& row = Rows()[random() % Rows().size()];
      result.push_back({row.inv_no, row.line_no});
    }
    return result;
  }();
  return keys;
}

struct ProductRange {
  std::string low;
  std::string high;
};

const std::vector<ProductRange>& Ranges() {
  static const std::vector<ProductRange> ranges = [] {
    std::mt19937 random(11);
    std::vector<ProductRange> result;
    for (int i = 0; i < kRangeCount; ++i) {
      // The first product lies between 0 and 1979, so the last one, 19 higher, is still a valid
      // code. A first product of 100 gives P000100 to P000119, both ends included.
      const int first = static_cast<int>(random() % (kProductCount - kProductsPerRange));
      result.push_back({ProductCode(first), ProductCode(first + kProductsPerRange - 1)});
    }
    return result;
  }();
  return ranges;
}

double ExpectedTotal() {
  double total = 0;
  for (const SalesLine& row : Rows()) total += row.price;
  return total;
}

// Compares each row with each range in memory. Ranges may overlap, and a row is then counted once
// for each range it falls in, just as the separate scans count it.
int64_t ExpectedRangeRows() {
  int64_t count = 0;
  for (const ProductRange& range : Ranges())
    for (const SalesLine& row : Rows())
      if (row.pro_no >= range.low && row.pro_no <= range.high) ++count;
  return count;
}

// ---------------------------------------------------------------------------------------------
// Files.

// The path of `name` in the benchmarks' folder, which must not be on tmpfs (its syncs cost
// nothing): the program stops when it is.
std::string BenchFile(const std::string& name) {
  const std::string path = bench::BenchFile(name);
  // The static initializer runs the check on the first call alone; later calls just build the
  // path.
  static const bool checked = [&] {
    const std::string folder = path.substr(0, path.rfind('/'));
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
      std::fprintf(stderr, "bench folder %s: %s\n", folder.c_str(), std::strerror(errno));
      std::exit(1);
    }
    constexpr long kTmpfsMagic = 0x01021994;
    if (static_cast<long>(info.f_type) == kTmpfsMagic) {
      std::fprintf(stderr, "bench folder %s is on tmpfs: set SDB_BENCH_DIR to a disk folder\n",
                   folder.c_str());
      std::exit(1);
    }
    // This goes to standard output, which in a commit worker is the pipe its parent reads "ready"
    // from. Workers never come through this function, so the line can't get in front of that word.
    std::printf("files in %s\n", folder.c_str());
    return true;
  }();
  (void)checked;
  return path;
}

void RemoveFile(const std::string& path) {
  // The empty suffix stands for the database itself, the others for SQLite's side files. A journal
  // or WAL left behind could be taken as belonging to the new file of the same name. Failures of
  // unlink are ignored, so a file that doesn't exist is no problem.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

// ---------------------------------------------------------------------------------------------
// SQLite side.

enum class SqliteMode { kDelete, kWal };

struct SqliteCloser {
  // sqlite3_close refuses to close while a prepared statement is still open, so statements have to
  // be finalized before the owner of the connection goes.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// All SQLite connections here are opened through this function, because the timeout and the
// synchronous setting belong to a connection and aren't stored in the file.
SqliteDb SqliteOpen(const std::string& path, SqliteMode mode) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  // A connection that finds the file locked waits up to 60 seconds instead of failing at once. The
  // concurrent writers need this, and it is set first so that it also covers the journal_mode
  // change.
  sqlite3_busy_timeout(db, 60000);
  SqliteExec(db, mode == SqliteMode::kWal ? "PRAGMA journal_mode=WAL"
                                          : "PRAGMA journal_mode=DELETE");
  SqliteExec(db, "PRAGMA synchronous=FULL");
  return SqliteDb(db);
}

constexpr const char* kSqliteTable =
    "(INV_NO CHAR(11) NOT NULL, LINE_NO INTEGER NOT NULL, PRO_NO CHAR(15), "
    "PRO_NAME VARCHAR(50), PRO_QTY DOUBLE, UNIT_PRICE DOUBLE, PRICE DOUBLE, STK_POST DOUBLE)";

// The name is joined into the SQL without quotes, so it must be a plain identifier. The index
// names, `name` with _key and _pro, match those the engine side gives its tables.
void SqliteCreateTable(sqlite3* db, const std::string& name) {
  const std::string sql = "CREATE TABLE " + name + kSqliteTable + "; CREATE UNIQUE INDEX " +
                          name + "_key ON " + name + "(INV_NO, LINE_NO); CREATE INDEX " + name +
                          "_pro ON " + name + "(PRO_NO);";
  SqliteExec(db, sql.c_str());
}

// Keeps one prepared INSERT for many rows, so parsing isn't paid per row. It must be destroyed
// before the connection it was prepared on.
class SqliteInserter {
 public:
  SqliteInserter(sqlite3* db, const std::string& table)
      : insert_(SqlitePrepare(db, ("INSERT INTO " + table + " VALUES(?,?,?,?,?,?,?,?)").c_str())) {}
  ~SqliteInserter() { sqlite3_finalize(insert_); }
  // A copy would finalize the same statement twice.
  SqliteInserter(const SqliteInserter&) = delete;
  SqliteInserter& operator=(const SqliteInserter&) = delete;

  // Outside a transaction the step is itself the commit, so its time includes the syncs.
  // Parameters count from 1, and each call binds all eight, so nothing is left over from the row
  // before. A duplicate key or an expired busy timeout gives false.
  bool Insert(const SalesLine& row) {
    SqliteBindText(insert_, 1, row.inv_no);
    sqlite3_bind_int(insert_, 2, row.line_no);
    SqliteBindText(insert_, 3, row.pro_no);
    SqliteBindText(insert_, 4, row.pro_name);
    sqlite3_bind_double(insert_, 5, row.pro_qty);
    sqlite3_bind_double(insert_, 6, row.unit_price);
    sqlite3_bind_double(insert_, 7, row.price);
    sqlite3_bind_double(insert_, 8, row.stk_post);
    // The result is kept before the reset, which makes the statement ready for the next row and
    // must happen after a failure too.
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return done;
  }

 private:
  sqlite3_stmt* insert_;
};

// A new file holding every row, in one transaction.
void SqliteBuild(const std::string& path, SqliteMode mode) {
  RemoveFile(path);
  SqliteDb db = SqliteOpen(path, mode);
  // Both indexes exist before the first row, so their upkeep is part of the load; DiskBuild does
  // it in the same order.
  SqliteCreateTable(db.get(), "invoice1");
  SqliteExec(db.get(), "BEGIN");
  {
    // The inner block finalizes the statement before COMMIT and before the connection closes.
    SqliteInserter inserter(db.get(), "invoice1");
    for (const SalesLine& row : Rows())
      if (!inserter.Insert(row)) std::abort();
  }
  SqliteExec(db.get(), "COMMIT");
}

// ---------------------------------------------------------------------------------------------
// Our side: a database file through the local session and cursor.

enum EngineField : int32_t {
  // These are the field numbers passed to SetFieldData and GetFieldData. They count from 0 in the
  // order of the AddField calls in DiskTable, so a new field has to be added at the same position
  // in both.
  kInvNo, kLineNo, kProNo, kProName, kProQty, kUnitPrice, kPrice, kStkPost
};
constexpr const char* kKeyIndex = "invoice1_key";
constexpr const char* kProductIndex = "invoice1_pro";

// The static makes the installation happen once per process, however many files and tables are
// opened. Each path that uses a session calls this first.
void InstallEngines() {
  static const bool installed = [] {
    sdb::InstallLocalEngines();
    sdb::InstallSQLEngine();
    return true;
  }();
  (void)installed;
}

// Used both for creating the file and for connecting to it, and called before either. Multi-user
// and not exclusive is what lets the workers, and a second DiskTable in this process, open the
// same file.
void NameSession(sdb::TSDBLocalSession& session, const std::string& path) {
  session.DatabaseName = "bench";
  session.DatabaseFileName = path;
  session.MultiUser = true;
  session.Exclusive = false;
}

void DiskCreateFile(const std::string& path) {
  InstallEngines();
  RemoveFile(path);
  // This session serves to create the file and ends with the function; a DiskTable then connects
  // with its own.
  sdb::TSDBLocalSession session;
  NameSession(session, path);
  session.CreateDatabase();
}

void AddField(sdb::TSDBFieldDefs& defs, const char* name, sdb::TSDBAdvancedFieldType type,
              int32_t size) {
  sdb::TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
}

void AddIndex(sdb::TSDBIndexDefs& defs, const std::string& name,
              std::vector<std::string> columns, bool unique) {
  sdb::TSDBIndexDef* index = defs.AddIndexDef();
  index->Name = name;
  // Direction and case rule are given per column, so both lists are made as long as `columns`: the
  // two-column key gets two "ASC" and two "CASE".
  index->SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                    std::vector<std::string>(columns.size(), "CASE"));
  for (sdb::TSDBIndexColumn& column : index->Columns) column.MaxIndexedSize = 0;
  index->Unique = unique ? 255 : 0;
}

// One session connected to a database file, and one cursor on a table of it.
class DiskTable {
 public:
  // The order matters: the session is named before it connects, the cursor gets its session and
  // table before the table is created or opened, and the record buffers are taken from the opened
  // cursor. With `create` false the table must already be in the file.
  DiskTable(const std::string& path, const std::string& table, bool create) {
    InstallEngines();
    NameSession(session_, path);
    session_.SetConnected(true);
    cursor_.Session = &session_;
    cursor_.TableName = table;
    if (create) {
      using T = sdb::TSDBAdvancedFieldType;
      // The fields repeat the columns of kSqliteTable in type, size and order, so that both sides
      // store the same row.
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
      // For "invoice1" the constants are used, which UseIndex is later given; another table
      // derives its names, such as "commits_key".
      AddIndex(indexes, table == "invoice1" ? kKeyIndex : table + "_key", {"INV_NO", "LINE_NO"},
               true);
      AddIndex(indexes, table == "invoice1" ? kProductIndex : table + "_pro", {"PRO_NO"}, false);
      cursor_.CreateTable(&fields, &indexes, nullptr);
    }
    cursor_.OpenTable(nullptr, nullptr, nullptr);
    cursor_.InitFieldDefs();
    cursor_.RecordBuffer = cursor_.AllocRecordBuffer();
    // Three more record buffers: the two ends of a range and the search key. Keeping them apart
    // from RecordBuffer means that reading a row doesn't overwrite them.
    low_ = cursor_.AllocRecordBuffer();
    high_ = cursor_.AllocRecordBuffer();
    key_ = cursor_.AllocRecordBuffer();
  }
  // Takes things down in the reverse order. The range is cancelled and KeyBuffer detached first,
  // since it points to key_, which is freed next; the buffers go back while the table is open, and
  // the session disconnects last.
  ~DiskTable() {
    cursor_.CancelRange();
    cursor_.KeyBuffer = nullptr;
    cursor_.FreeRecordBuffer(key_);
    cursor_.FreeRecordBuffer(high_);
    cursor_.FreeRecordBuffer(low_);
    cursor_.FreeRecordBuffer(cursor_.RecordBuffer);
    cursor_.CloseTable();
    session_.SetConnected(false);
  }
  // The cursor holds a pointer to session_ and the buffers are raw pointers freed once, so a copy
  // would share both.
  DiskTable(const DiskTable&) = delete;
  DiskTable& operator=(const DiskTable&) = delete;

  // Passes the text through a zero-filled array, so it ends in a zero byte and keeps nothing of a
  // longer text before it. `text` must be shorter than the 64 bytes of text_; the longest one
  // here, "Product 1999 club pack", has 22.
  void SetText(int32_t field_no, uint8_t* buffer, const std::string& text) {
    std::memset(text_, 0, sizeof text_);
    std::memcpy(text_, text.data(), text.size());
    cursor_.SetFieldData(field_no, buffer, text_);
  }

  // Inserts `row`; outside a transaction this is one commit.
  bool Insert(const SalesLine& row) {
    // The row is put together in the cursor's own record buffer, which InitRecord resets first,
    // and Post then stores it. The cursor reports the outcome through Status, where anything but
    // kDone counts as a refusal.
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
    if (cursor_.Status() == sdb::TSDBCursorStatus::kDone) return true;
    std::fprintf(stderr, "engine: insert refused, status %d %s\n",
                 static_cast<int>(cursor_.Status()), cursor_.ErrorText().c_str());
    return false;
  }

  // Needs UseIndex(kKeyIndex) beforehand, which makes key_ the cursor's search key with two
  // fields. FindKey finds the entry, GetRecord brings the row into RecordBuffer, and only then can
  // the price be read. A failure of any step gives false.
  bool Lookup(const LookupKey& key, double& price) {
    SetText(kInvNo, key_, key.inv_no);
    cursor_.SetFieldData(kLineNo, key_, &key.line_no);
    if (!cursor_.FindKey(sdb::scEqual)) return false;
    if (cursor_.GetRecord(sdb::grmCurrent) != sdb::grrRecord) return false;
    return cursor_.GetFieldData(kPrice, cursor_.RecordBuffer, &price);
  }

  // Cancels the range of an earlier benchmark, as the shared cursor keeps its state between them.
  // The key index is searched by two fields, the product index by one. key_ is reset so that no
  // old value stays in it.
  void UseIndex(const char* name) {
    cursor_.CancelRange();
    cursor_.SetIndexName(name);
    cursor_.KeyBuffer = key_;
    cursor_.KeyFieldCount = std::strcmp(name, kKeyIndex) == 0 ? 2 : 1;
    cursor_.InitRecordBuffer(key_);
  }
  void UseStorageOrder() {
    // A range still in force would hide rows from the full scan.
    cursor_.CancelRange();
    cursor_.SetIndexName("");
  }

  // Works on the active index, so UseIndex(kProductIndex) has to come first. Both ends belong to
  // the range, as in ExpectedRangeRows and in SQLite's BETWEEN.
  void SetProductRange(const ProductRange& range) {
    SetText(kProNo, low_, range.low);
    SetText(kProNo, high_, range.high);
    cursor_.SetRange(low_, high_, 1, 1, false, false);
  }

  // Adds to `total` without clearing it, so RangeScan can sum over all its ranges. The loop stops
  // at any result other than a record, an error included; the callers notice a short scan by
  // comparing the returned count.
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

  int64_t Count() { return cursor_.GetRecordCount(); }
  sdb::TSDBLocalSession& session() { return session_; }

 private:
  // Declared before the cursor, so it is destroyed after it; the cursor points to it.
  sdb::TSDBLocalSession session_;
  sdb::TSDBLocalCursor cursor_;
  uint8_t* low_ = nullptr;
  uint8_t* high_ = nullptr;
  uint8_t* key_ = nullptr;
  uint8_t text_[64] = {};
};

// A new file holding every row, in one transaction.
void DiskBuild(const std::string& path) {
  DiskCreateFile(path);
  DiskTable table(path, "invoice1", true);
  // The table is created before the transaction starts, so the transaction covers just the rows,
  // as on the SQLite side.
  table.session().StartTransaction();
  for (const SalesLine& row : Rows())
    if (!table.Insert(row)) std::abort();
  // The table then goes out of scope, so closing it and disconnecting fall within the time
  // BulkInsert measures, as closing the SQLite connection does.
  table.session().Commit(false);
}

// ---------------------------------------------------------------------------------------------
// The peers, and the filled file of each that the reading benchmarks share.

enum class Peer { kDisk, kSqliteDelete, kSqliteWal };

// The name goes into file names, benchmark names and the worker's command line. PeerNamed has to
// turn it back into the same peer.
const char* PeerName(Peer peer) {
  switch (peer) {
    case Peer::kDisk:
      return "Disk";
    case Peer::kSqliteDelete:
      return "SqliteDelete";
    default:
      return "SqliteWal";
  }
}

Peer PeerNamed(const std::string& name) {
  if (name == "Disk") return Peer::kDisk;
  // Any name it doesn't know becomes kSqliteDelete.
  return name == "SqliteWal" ? Peer::kSqliteWal : Peer::kSqliteDelete;
}

// Meant for the two SQLite peers; kDisk would come out as kDelete, so callers branch on kDisk
// first.
SqliteMode ModeOf(Peer peer) {
  return peer == Peer::kSqliteWal ? SqliteMode::kWal : SqliteMode::kDelete;
}

std::string FilledPath(Peer peer) {
  return BenchFile(std::string("filled_") + PeerName(peer) +
                   (peer == Peer::kDisk ? ".sdb" : ".db"));
}

// Builds the filled file on first use.
const std::string& Filled(Peer peer) {
  // Indexed by the value of Peer, as is the array in SqliteShared, so a new peer needs a larger
  // size in both. The paths are remembered for this process only; a file left from an earlier run
  // is deleted and built again.
  static std::string paths[3];
  std::string& path = paths[static_cast<int>(peer)];
  if (path.empty()) {
    path = FilledPath(peer);
    if (peer == Peer::kDisk)
      DiskBuild(path);
    else
      SqliteBuild(path, ModeOf(peer));
  }
  return path;
}

DiskTable& DiskShared() {
  // Never deleted, so its destructor doesn't run among those of the static objects at exit. The
  // reading benchmarks share this one cursor and each must set the index or order it needs.
  static DiskTable* table = new DiskTable(Filled(Peer::kDisk), "invoice1", false);  // to the end
  return *table;
}

sqlite3* SqliteShared(Peer peer) {
  static SqliteDb dbs[3];
  SqliteDb& db = dbs[static_cast<int>(peer)];
  // Opens the connection on first use and builds the file if needed. The benchmarks call this
  // before their timed loop, so that work isn't measured.
  if (!db) db = SqliteOpen(Filled(peer), ModeOf(peer));
  return db.get();
}

// ---------------------------------------------------------------------------------------------
// Benchmarks.

void BulkInsert(benchmark::State& state, Peer peer) {
  // Generates the rows now, or the first peer measured would pay for it.
  Rows();
  const std::string path = BenchFile(std::string("bulk_") + PeerName(peer));
  for (auto _ : state) {
    if (peer == Peer::kDisk)
      DiskBuild(path);
    else
      SqliteBuild(path, ModeOf(peer));
    // Deleting the file isn't part of the load. The next iteration starts without one either way,
    // as the build removes it too.
    state.PauseTiming();
    RemoveFile(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

void PointLookup(benchmark::State& state, Peer peer) {
  const int64_t keys = kLookupCount;
  sqlite3_stmt* query = nullptr;
  if (peer == Peer::kDisk) {
    DiskShared().UseIndex(kKeyIndex);
  } else {
    // For Disk the query stays null, and finalizing a null statement at the end does nothing.
    query = SqlitePrepare(SqliteShared(peer),
                          "SELECT PRICE FROM invoice1 WHERE INV_NO = ? AND LINE_NO = ?");
  }
  for (auto _ : state) {
    int64_t found = 0;
    double total = 0;
    for (const LookupKey& key : LookupKeys()) {
      double price = 0;
      if (peer == Peer::kDisk) {
        if (!DiskShared().Lookup(key, price)) continue;
      } else {
        SqliteBindText(query, 1, key.inv_no);
        sqlite3_bind_int(query, 2, key.line_no);
        const bool row = sqlite3_step(query) == SQLITE_ROW;
        // The column has to be read before the reset, which ends the current row. The reset is
        // done for a missing key as well, since the next binding needs it.
        if (row) price = sqlite3_column_double(query, 0);
        sqlite3_reset(query);
        if (!row) continue;
      }
      ++found;
      total += price;
    }
    benchmark::DoNotOptimize(total);
    Check(state, found == keys, "a key was not found");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * keys);
}

void RangeScan(benchmark::State& state, Peer peer) {
  // Static because counting takes 100 * 100000 comparisons and the result is the same for all
  // peers. It also creates the ranges before the timed loop.
  static const int64_t expected = ExpectedRangeRows();
  sqlite3_stmt* query = nullptr;
  if (peer == Peer::kDisk) {
    DiskShared().UseIndex(kProductIndex);
  } else {
    query = SqlitePrepare(
        SqliteShared(peer),
        "SELECT PRO_NO, PRICE FROM invoice1 WHERE PRO_NO BETWEEN ? AND ? ORDER BY PRO_NO");
  }
  for (auto _ : state) {
    int64_t count = 0;
    double total = 0;
    for (const ProductRange& range : Ranges()) {
      if (peer == Peer::kDisk) {
        DiskShared().SetProductRange(range);
        count += DiskShared().ScanFromFirst(total);
        continue;
      }
      SqliteBindText(query, 1, range.low);
      SqliteBindText(query, 2, range.high);
      while (sqlite3_step(query) == SQLITE_ROW) {
        ++count;
        total += sqlite3_column_double(query, 1);
      }
      // A statement can't take new bindings until it has been reset, so this comes before the next
      // range.
      sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(total);
    Check(state, count == expected, "range scan row count differs");
  }
  // Leaves the shared cursor without the last range.
  if (peer == Peer::kDisk) DiskShared().UseStorageOrder();
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * expected);
}

void FullScan(benchmark::State& state, Peer peer) {
  static const double expected = ExpectedTotal();
  sqlite3_stmt* query = nullptr;
  if (peer == Peer::kDisk)
    DiskShared().UseStorageOrder();
  else
    query = SqlitePrepare(SqliteShared(peer), "SELECT PRICE FROM invoice1");
  for (auto _ : state) {
    double total = 0;
    int64_t count = 0;
    if (peer == Peer::kDisk) {
      count = DiskShared().ScanFromFirst(total);
    } else {
      while (sqlite3_step(query) == SQLITE_ROW) {
        ++count;
        total += sqlite3_column_double(query, 0);
      }
      sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(total);
    // The count shows missing or repeated rows, the sum shows wrong values in the right number of
    // rows.
    Check(state, count == kRowCount && SameTotal(total, expected), "full scan differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * kRowCount);
}

// The rows of `table` in the file of `peer` at `path`, counted by a connection of its own.
int64_t CountRows(Peer peer, const std::string& path, const std::string& table) {
  // A fresh connection sees what was really committed to the file, not the state held by the
  // connection that wrote it.
  if (peer == Peer::kDisk) {
    DiskTable counter(path, table, false);
    return counter.Count();
  }
  SqliteDb db = SqliteOpen(path, ModeOf(peer));
  sqlite3_stmt* query = SqlitePrepare(db.get(), ("SELECT COUNT(*) FROM " + table).c_str());
  // -1 equals no expected count, so a failed query makes the caller's check fail.
  const int64_t count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
  sqlite3_finalize(query);
  return count;
}

// Takes the values by copy because it sorts them. An empty list gives 0.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The index is the fraction of the size, rounded down and held to the last element. With 200
  // values p50 is element 100 and p99 element 198, the second largest.
  const size_t index = std::min(values.size() - 1,
                                static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

// Single rows, one commit each, into table "commits" of the filled file.
void SingleRowCommit(benchmark::State& state, Peer peer) {
  const std::string& path = Filled(peer);
  std::unique_ptr<DiskTable> disk;
  std::unique_ptr<SqliteInserter> inserter;
  if (peer == Peer::kDisk) {
    // A second session on the filled file, next to the shared one if a reading benchmark has
    // opened it.
    disk = std::make_unique<DiskTable>(path, "commits", true);
  } else {
    SqliteExec(SqliteShared(peer), "DROP TABLE IF EXISTS commits");
    SqliteCreateTable(SqliteShared(peer), "commits");
    inserter = std::make_unique<SqliteInserter>(SqliteShared(peer), "commits");
  }
  std::vector<double> latencies_ms;
  // Counts on through all iterations, so no document number comes twice in the table, whose key is
  // unique.
  int running = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSingleCommits; ++i) {
      // The row is made before the clock starts, so the percentiles cover the insert and its
      // commit alone.
      const SalesLine row = CommitLine(3, ++running);
      const auto start = std::chrono::steady_clock::now();
      const bool ok = disk ? disk->Insert(row) : inserter->Insert(row);
      latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      Check(state, ok, "a commit failed");
    }
  }
  // The writer is closed and the statement finalized before the rows are counted through a new
  // connection.
  disk.reset();
  inserter.reset();
  Check(state, CountRows(peer, path, "commits") == state.iterations() * kSingleCommits,
        "committed rows missing");
  state.SetItemsProcessed(state.iterations() * kSingleCommits);
  state.counters["p50_ms"] = Percentile(latencies_ms, 0.50);
  state.counters["p99_ms"] = Percentile(latencies_ms, 0.99);
}

// A worker of ConcurrentCommit (this program started with --commit-worker): connects, says
// "ready", waits for a byte on stdin, commits its rows one by one and exits 0 when all were
// committed.
int CommitWorker(Peer peer, const std::string& path, int worker, int round, int count) {
  // With four workers the kinds run from 4 to 7. More than six workers would need a two-digit kind
  // and make the number longer than its 11-character column.
  const int kind = 4 + worker;  // a document kind of its own: no key meets another worker's
  std::unique_ptr<DiskTable> disk;
  // Declared before the inserter, so on each return the statement is finalized before the
  // connection closes.
  SqliteDb db;
  std::unique_ptr<SqliteInserter> inserter;
  if (peer == Peer::kDisk) {
    disk = std::make_unique<DiskTable>(path, "concurrent", false);
  } else {
    db = SqliteOpen(path, ModeOf(peer));
    inserter = std::make_unique<SqliteInserter>(db.get(), "concurrent");
  }
  std::printf("ready\n");
  // Standard output is a pipe here and therefore buffered. Without the flush the parent would wait
  // for "ready" while this process waits for the parent.
  std::fflush(stdout);
  char go = 0;
  // Blocks until the parent gives the start; an error or a closed pipe ends the worker with 2. A
  // refused commit ends it with 1.
  if (::read(0, &go, 1) != 1) return 2;
  for (int i = 0; i < count; ++i) {
    // The number goes on from round to round: with a count of 50, round 0 uses 0 to 49 and round 1
    // starts at 50. The table is kept between rounds, so repeated numbers would break its unique
    // key.
    const SalesLine row = CommitLine(kind, round * count + i);
    if (!(disk ? disk->Insert(row) : inserter->Insert(row))) return 1;
  }
  return 0;
}

// `to` is the write end of the pipe to the worker's standard input, `from` the read end of the one
// from its standard output.
struct Worker {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
};

Worker StartWorker(Peer peer, const std::string& path, int worker, int round) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  // The order is the one main reads: peer, path, worker, round and count as argv[2] to argv[6].
  // /proc/self/exe is the running program itself, wherever it was started from.
  std::vector<std::string> args = {"/proc/self/exe", "--commit-worker", PeerName(peer), path,
                                   std::to_string(worker), std::to_string(round),
                                   std::to_string(kWorkerCommits)};
  // Empties the output buffers before the fork, so the child doesn't start with a copy of pending
  // text.
  std::fflush(nullptr);
  Worker started;
  started.pid = ::fork();
  if (started.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    // execv wants a null-terminated array of writable pointers; they point into `args`, which the
    // child has as its own copy. If execv returns, it has failed, and _exit ends the child without
    // running the parent's exit handlers.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(4);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The parent has closed its copies of the child's ends by now. With the write end of `out` gone
  // here, a worker that dies before "ready" shows as an end of file instead of an endless wait.
  started.to = in[1];
  started.from = out[0];
  return started;
}

void ConcurrentCommit(benchmark::State& state, Peer peer) {
  const std::string path = BenchFile(std::string("concurrent_") + PeerName(peer));
  if (peer == Peer::kDisk) {
    DiskCreateFile(path);
    // Lives just for this block, so the table is created and closed again before the first worker
    // starts.
    DiskTable creator(path, "concurrent", true);
  } else {
    RemoveFile(path);
    SqliteDb db = SqliteOpen(path, ModeOf(peer));
    SqliteCreateTable(db.get(), "concurrent");
  }
  int round = 0;
  for (auto _ : state) {
    std::vector<Worker> workers;
    // All workers are started before the first is waited for, so they load and connect side by
    // side.
    for (int w = 0; w < kWorkers; ++w) workers.push_back(StartWorker(peer, path, w, round));
    ++round;
    bool ok = true;
    for (Worker& worker : workers) {
      char ready[6] = {};
      // "ready" and its line break are six bytes. Once each worker has reported, all are
      // connected, so starting the processes and opening the file stay out of the measured time.
      ok = ok && ::read(worker.from, ready, sizeof ready) == 6;
    }
    const auto start = std::chrono::steady_clock::now();
    for (Worker& worker : workers) ok = ok && ::write(worker.to, "g", 1) == 1;
    for (Worker& worker : workers) {
      int status = 0;
      ::waitpid(worker.pid, &status, 0);
      // The exit code carries the worker's result: anything but a normal exit with 0 fails the
      // round. The clock stops when the last worker has ended, so the slowest one sets the time.
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      ::close(worker.to);
      ::close(worker.from);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Check(state, ok, "a worker failed");
  }
  // Rows of all rounds stay in the table, so two iterations must leave 2 * 4 * 50 = 400.
  const int64_t committed = state.iterations() * kWorkers * kWorkerCommits;
  Check(state, CountRows(peer, path, "concurrent") == committed, "committed rows missing");
  state.SetItemsProcessed(state.iterations() * kWorkers * kWorkerCommits);
  // kIsRate divides the number of commits by the measured time, here the sum of the times set by
  // SetIterationTime.
  state.counters["commits_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kWorkers * kWorkerCommits),
      benchmark::Counter::kIsRate);
  RemoveFile(path);
}

// Registered operation by operation, the peers side by side.
void Register() {
  const Peer peers[] = {Peer::kDisk, Peer::kSqliteDelete, Peer::kSqliteWal};
  struct Operation {
    const char* name;
    void (*run)(benchmark::State&, Peer);
  };
  const Operation operations[] = {{"BulkInsert", BulkInsert},   {"PointLookup", PointLookup},
                                  {"RangeScan", RangeScan},     {"FullScan", FullScan},
                                  {"SingleRowCommit", SingleRowCommit},
                                  {"ConcurrentCommit", ConcurrentCommit}};
  for (const Operation& operation : operations)
    for (Peer peer : peers) {
      // Gives names such as BM_Disk_BulkInsert. The peer part is spelled as in the lists main
      // passes to RunWithRatios.
      const std::string name = std::string("BM_") + PeerName(peer) + "_" + operation.name;
      // The lambda takes the function and the peer by value, because it runs long after these loop
      // variables are gone.
      auto* bench = benchmark::RegisterBenchmark(
          name.c_str(), [run = operation.run, peer](benchmark::State& state) { run(state, peer); });
      bench->Unit(benchmark::kMillisecond);
      const std::string op = operation.name;
      // Commits wait for the device: their time is the wall clock's.
      if (op == "BulkInsert" || op == "SingleRowCommit") bench->Iterations(1)->UseRealTime();
      // The iterations are fixed at two rounds, and the time is the one the benchmark sets itself,
      // which leaves out starting the workers.
      if (op == "ConcurrentCommit") bench->Iterations(2)->UseManualTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before everything else, so a worker neither checks the folder nor registers benchmarks,
  // and writes nothing of its own ahead of "ready". Seven arguments are what StartWorker passes.
  if (argc >= 7 && std::strcmp(argv[1], "--commit-worker") == 0)
    return CommitWorker(PeerNamed(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]));
  BenchFile("");  // the folder checked before anything runs
  Register();
  return bench::RunWithRatios(argc, argv, {"Disk"}, {"SqliteDelete", "SqliteWal"});
}
