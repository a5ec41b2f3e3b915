// Saving sales and moving through documents with the document core, beside SQLite.
//
// Our file: a multi-user data file with the document tables, their indexes (unique INV_NO of
// the headers, AUTO, INV_NO and PRO_NO of the lines, CUST_NO and INV_NO of `bank`) and the
// `que` row.  SQLite's file holds the same tables and indexes, journal_mode DELETE and
// synchronous FULL, so both sides make every commit durable.
//
// Cases (items: sales or moves):
//   BM_Sdb_SaleSave/procs:n      one 10-line sale through TDocumentCore as the sales window
//                                saves it: the header (number, `que` compare-and-set, header,
//                                account row) in one transaction, then each line in its own
//                                (stock figure before and again inside, line, totals, account
//                                amount); with procs:4 three more processes of this program
//                                save sales on the same file meanwhile
//   BM_Sqlite_SaleSave/procs:n   the same statements and transactions on SQLite
//   BM_Sdb_DocumentMove          the reads of a move in the document list over 100 000 lines:
//                                header, lines, staff, party, the member's balance, one stock
//                                figure
//   BM_Sqlite_DocumentMove       the same reads on SQLite
// A save reports p50_ms and p99_ms of its sales; items_per_second is sales per second.
//
//   sale_save_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/document_core.h"
#include "app/documents/core/document_stock.h"
#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/sql/sql_engine.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;
using namespace sdb;
using namespace sdb::app;

// Used by both the saves and the moves. Sale n takes products n * 10 to n * 10 + 9, modulo
// kProducts: sale 99 takes 990 to 999 and sale 100 starts at product 0 again.
constexpr int kLinesPerSale = 10;
constexpr int kProducts = 1000;
constexpr int kMembers = 1000;
// The moves pick document numbers below this count, so each number they ask for has a header.
constexpr int kMoveDocuments = 10000;  // 10 lines each: 100 000 lines
// With 30 samples p99_ms is simply the slowest sale; see ReportLatencies.
constexpr int kSaveIterations = 30;
// Path of this program, set first thing in main. StartSavers hands it to execl, which does not
// search PATH.
const char* gProgram = nullptr;

// ---- the tables, one definition for both sides -------------------------------------------

struct Table {
  const char* name;
  // The column order matters. MakeSqliteFile fills several tables without naming columns, and
  // BM_Sqlite_DocumentMove reads `invoice` columns 10 and 14 and `invoice1` column 3 by position.
  // A column inserted ahead of these shifts them all.
  const char* columns;  // "NAME type, ..." in the engine's types
  std::vector<std::pair<const char*, bool>> indexes;  // column, unique
};

// Built on the first call and shared afterwards. Type words are in lower case and must stay so,
// because SqliteColumns finds them by a case-sensitive text search; a column name holding such a
// word in lower case would be rewritten too.
const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      {"tovansys", "OF_NO char(3), PREFIX1 char(4), PREFIX2 char(4), PREFIX3 char(4), "
                   "PREFIX4 char(4), TYPE_VAT char(1), HAVE_VAT char(1)", {}},
      {"que", "QUE_SRV_N char(11), QUE_SRV_V char(11), QUE_ORD_N char(11), QUE_ORD_V char(11), "
              "QUE_QUO_N char(11), QUE_QUO_V char(11), QUE_INV_N char(11), QUE_INV_V char(11), "
              "QUE_QUO2_N char(11), QUE_QUO2_V char(11)", {}},
      {"customer", "CUST_NO char(15), CUST_NAME char(100), CUST_TYPE integer, CUST_CRE char(6), "
                   "CUST_DISC float", {{"CUST_NO", true}}},
      {"sale", "SALE_NO char(5), SALE_NAME char(80), SALE_COM float", {{"SALE_NO", true}}},
      {"product", "PRO_NO char(15), PRO_NAME char(50), PRO_UNIT char(10), PRO_TOTAL float, "
                  "CUT_STOCK char(1), TAX_RATE float, PRO_SPRICE float", {{"PRO_NO", true}}},
      {"bank", "AUTO autoinc, INV_NO char(11), CUST_NO char(15), TRAN_DATE datetime, "
               "AMOUNT float, FG_TRAN char(1), user_no char(10)",
       {{"AUTO", true}, {"CUST_NO", false}, {"INV_NO", false}}},
      {"invoice", "INV_NO char(11), OF_NO char(2), RET_NO char(11), REF_BILL char(11), "
                  "P_BILL char(11), INV_TYPE char(1), INV_DATE char(10), INV_TIME char(11), "
                  "WARN_DATE char(10), RET_DATE char(10), CUST_NO char(15), CUST_NAME char(100), "
                  "CUST_CARD char(13), CUST_BIRTH char(10), SALE_NO char(13), SALE_NAME char(50), "
                  "REF_ORDER char(100), TAX_RATE float, TOTAL float, DISCOUNT float, TAX float, "
                  "SUM_TOTAL float, DUE_DATE char(10), GET_BILL char(10), FG_BILL smallint, "
                  "GET_MONEY char(10), FG_MONEY smallint, MONEY_OK char(10), FG_OK smallint, "
                  "CUST_CRE char(6), CUST_DISC float, EARN float, FP char(1), FG_END char(1), "
                  "FG_BYE char(1)",
       {{"INV_NO", true}}},
      {"invoice1", "AUTO autoinc, INV_NO char(11), CUST_NO char(15), PRO_NO char(15), "
                   "PRO_NAME char(50), PRO_GROUP char(5), ATTRIB char(40), ATTRIB2 char(40), "
                   "PRO_QTY float, PRO_UNIT char(10), UNIT_PRICE float, EARN float, "
                   "WARN_DATE char(10), DISCOUNT float, V_STATUS char(1), PRICE float, "
                   "S_PRICE float, FG_BILL smallint, P_BILL char(11), TAX_RATE float, TAX float, "
                   "TOTAL float, CUT_STOCK char(1), STK_POST float",
       {{"AUTO", true}, {"INV_NO", false}, {"PRO_NO", false}}},
      {"order1", "AUTO autoinc, INV_NO char(11), PRO_NO char(15), PRO_QTY float, STK_POST float",
       {{"AUTO", true}, {"INV_NO", false}, {"PRO_NO", false}}},
  };
  return tables;
}

// Rewrites the engine's type words as SQLite's, working on its own copy of the text: "AUTO
// autoinc, AMOUNT float" becomes "AUTO integer primary key, AMOUNT real". The char(n) types stay
// as they are. "integer primary key" makes AUTO the row id, so SQLite numbers the lines itself
// when an insert leaves AUTO out.
std::string SqliteColumns(std::string columns) {
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"autoinc", "integer primary key"},
                                                        {"datetime", "real"},
                                                        {"smallint", "integer"},
                                                        {"float", "real"}}) {
    // The search resumes at the start of the replacement. It ends because no replacement contains
    // the word it replaces.
    for (size_t at = columns.find(from); at != std::string::npos; at = columns.find(from, at))
      columns.replace(at, from.size(), to);
  }
  return columns;
}

// ---- our side ---------------------------------------------------------------------------

struct SdbSide {
  // The SQL engine is installed before any query exists and released only after the components are
  // gone.
  SdbSide() { InstallSQLEngine(); }
  ~SdbSide() {
    // Done by hand because members are destroyed after this body: without it the databases and
    // queries would still exist when the SQL engine is released.
    owner.FreeComponents();
    ReleaseSQLEngine();
  }
  // Opens `file` in multi-user mode and makes the one query that Run and the fill loops share.
  // With `create` the file is made first; savers pass false, as their file is already filled.
  TSDBDatabase& Open(const std::string& file, bool create) {
    static int serial = 0;
    database = &owner.Create<TSDBDatabase>();
    // Each opening in this process gets its own database name: d_bench1, then d_bench2. The
    // queries find their database through that name.
    database->SetDatabaseName("d_bench" + std::to_string(++serial));
    database->SetDatabaseFileName(file);
    database->MultiUser = true;
    database->MaxConnections = 8;
    database->SilentMode = true;
    if (create) database->CreateDatabase();
    database->Open();
    query = &owner.Create<TSDBQuery>();
    query->SetDatabaseName(database->DatabaseName());
    return *database;
  }
  // Replaces the text of the shared query, so a statement with parameters set up on `query` before
  // is gone after this call.
  void Run(const std::string& sql) {
    query->SetSQL(sql);
    query->ExecSQL();
  }
  TSDBDataAccess access;
  // Declared after `access`, so it is destroyed before it.
  TSDBComponentOwner owner;
  // Both pointers refer to components created through `owner`; they are null until Open and are
  // not deleted here.
  TSDBDatabase* database = nullptr;
  TSDBQuery* query = nullptr;
};

// Builds a fresh, filled file and leaves `side` open on it, so the caller works on through the
// same database object. Any earlier file is removed first, so sales of a former run do not
// lengthen the stock sums.
void MakeSdbFile(SdbSide& side, const std::string& file) {
  std::filesystem::remove(file);
  side.Open(file, true);
  for (const Table& table : Tables()) {
    side.Run(std::string("create table ") + table.name + " (" + table.columns + ")");
    for (const auto& [column, unique] : table.indexes)
      side.Run(std::string("create ") + (unique ? "unique " : "") + "index " + table.name + "_" +
               column + " on " + table.name + " (" + column + ")");
  }
  side.Run("insert into tovansys (of_no, prefix1, prefix2, prefix3, prefix4, type_vat, have_vat)"
           " values ('001', 'SALN', 'SALV', 'BUYN', 'BUYV', '0', '0')");
  // The starting value of the invoice counter. MakeSqliteFile writes the same one, so both sides
  // count from the same number.
  side.Run("insert into que (que_srv_n, que_srv_v, que_inv_n) values ('0', '0', 'SALN1000000')");
  // One transaction spans the products, the members and the staff row; otherwise the two thousand
  // inserts would each be a commit of their own.
  side.database->StartTransaction();
  side.query->SetSQL("insert into product (pro_no, pro_name, pro_unit, pro_total, cut_stock, "
                     "tax_rate, pro_sprice) values (:pno, :pname, :punit, 1000000, '1', 7, 10 )");
  for (int i = 0; i < kProducts; ++i) {
    side.query->ParamByName("pno").SetAsString(Code("P", i, 6));
    side.query->ParamByName("pname").SetAsString(Code("product ", i, 6));
    side.query->ParamByName("punit").SetAsString("pc");
    side.query->ExecSQL();
  }
  side.query->SetSQL("insert into customer (cust_no, cust_name, cust_type, cust_cre) values "
                     "(:pno, :pname, 1, 'cash' )");
  for (int i = 0; i < kMembers; ++i) {
    side.query->ParamByName("pno").SetAsString(Code("M", i, 5));
    side.query->ParamByName("pname").SetAsString(Code("member ", i, 5));
    side.query->ExecSQL();
  }
  side.Run("insert into sale (sale_no, sale_name, sale_com) values ('00001', 'staff', 0)");
  // Has to come before any saver starts, since other processes read these rows from the file.
  side.database->Commit(true);
}

// One sale of kLinesPerSale lines through the core; the member and products from `n`.
void SdbSale(TDocumentCore& core, int n) {
  const TDocumentUi ui;
  TDocumentHeader header;
  // The remainder keeps the argument within 0 to 999998, also for the savers, whose n starts at
  // 1000000 or more: 1000000 gives 1.
  header.InvNo = TempDocumentNo(n % 999999);
  header.CustNo = Code("M", n % kMembers, 5);
  header.CustCre = "cash";
  header.DueDate = "15/03/2569";
  header.SaleNo = "00001";
  // Repeats until the header is saved, with no limit on the tries. The time lost to other
  // processes is part of the sale's latency. 46000 and "2" are the values SqliteSaler puts in
  // TRAN_DATE and FG_TRAN.
  while (!core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui).ok()) {
  }
  for (int i = 0; i < kLinesPerSale; ++i) {
    TDocumentLine line;
    line.ProNo = Code("P", (n * kLinesPerSale + i) % kProducts, 6);
    // Amounts are in ten-thousandths: 10000 is a quantity of 1, 100000 a price of 10, 70000 a tax
    // rate of 7. These match the literals in insert_line_ on the SQLite side; change both
    // together.
    line.Quantity = 10000;
    line.UnitPrice = 100000;
    line.TaxRate = 70000;
    TSaveResult result;
    // Only kLocked leads to another try; any other result ends the loop for this line.
    do {
      result = core.SaveLine(line, TEditState::kAdd, header, "1", ui).Result;
    } while (result == TSaveResult::kLocked);
  }
}

// ---- SQLite's side ----------------------------------------------------------------------

SqliteDb SqliteOpen(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  SqliteDb handle(db);
  sqlite3_busy_timeout(db, 60000);
  SqliteExec(db, "pragma journal_mode=DELETE");
  // This setting belongs to the connection and is not stored in the file, so the savers need it as
  // well and get it by opening through this function.
  SqliteExec(db, "pragma synchronous=FULL");
  return handle;
}

// Fills the file through a connection of its own; callers open it again with SqliteOpen.
void MakeSqliteFile(const std::string& file) {
  std::filesystem::remove(file);
  SqliteDb db = SqliteOpen(file);
  for (const Table& table : Tables()) {
    SqliteExec(db.get(), (std::string("create table ") + table.name + " (" +
                          SqliteColumns(table.columns) + ")").c_str());
    for (const auto& [column, unique] : table.indexes) {
      if (std::string(column) == "AUTO") continue;  // the row id
      SqliteExec(db.get(), (std::string("create ") + (unique ? "unique " : "") + "index " +
                            table.name + "_" + column + " on " + table.name + " (" + column +
                            ")").c_str());
    }
  }
  // No column list here nor in the product, customer and sale inserts below: the values must
  // follow the order in Tables() and cover every column.
  SqliteExec(db.get(), "insert into tovansys values ('001', 'SALN', 'SALV', 'BUYN', 'BUYV', '0', '0')");
  SqliteExec(db.get(), "insert into que (que_srv_n, que_srv_v, que_inv_n) values ('0', '0', 'SALN1000000')");
  // One transaction for the whole fill, so the rows share a single synchronous commit.
  SqliteExec(db.get(), "begin");
  for (int i = 0; i < kProducts; ++i)
    SqliteExec(db.get(), ("insert into product values ('" + Code("P", i, 6) + "', '" +
                          Code("product ", i, 6) + "', 'pc', 1000000, '1', 7, 10)").c_str());
  for (int i = 0; i < kMembers; ++i)
    SqliteExec(db.get(), ("insert into customer values ('" + Code("M", i, 5) + "', '" +
                          Code("member ", i, 5) + "', 1, 'cash', 0)").c_str());
  SqliteExec(db.get(), "insert into sale values ('00001', 'staff', 0)");
  SqliteExec(db.get(), "commit");
}

// The SQLite statements of one sale, prepared once per connection.
class SqliteSaler {
 public:
  // `db` is borrowed and must outlive this object. The statements are parsed once here, so Sale
  // only binds, steps and resets them.
  explicit SqliteSaler(sqlite3* db) : db_(db) {
    read_que_ = SqlitePrepare(db, "select que_inv_n from que where que_srv_n = '0'");
    // The compare-and-set on the counter: ?2 is the value read before, so the update matches no
    // row if another process has moved the counter on meanwhile.
    write_que_ = SqlitePrepare(db, "update que set que_inv_n = ?1 where que_srv_n = '0' and que_inv_n = ?2");
    // The totals start at 0; each saved line later rewrites them through totals_.
    insert_header_ = SqlitePrepare(
        db, "insert into invoice (inv_no, p_bill, inv_type, inv_time, cust_no, sale_no, tax_rate, "
            "total, discount, tax, sum_total, due_date, fg_bill, fg_ok, cust_cre, cust_disc) "
            "values (?1, ?2, '1', '10:00:00', ?3, '00001', 0, 0, 0, 0, 0, '15/03/2569', 0, 0, "
            "'cash', 0)");
    insert_bank_ = SqlitePrepare(db, "insert into bank (inv_no, cust_no, tran_date, amount, fg_tran) "
                                     "values (?1, ?2, 46000, 0, '2')");
    product_ = SqlitePrepare(db, "select pro_total, cut_stock from product where pro_no = ?1");
    // No SQLite statement of this program inserts into order1, so this finds no rows, but the
    // lookup is still paid for.
    bought_ = SqlitePrepare(db, "select pro_qty from order1 where pro_no = ?1 and stk_post = 2");
    sold_ = SqlitePrepare(db, "select pro_qty from invoice1 where pro_no = ?1 and stk_post = 1");
    insert_line_ = SqlitePrepare(
        db, "insert into invoice1 (inv_no, cust_no, pro_no, pro_qty, unit_price, earn, discount, "
            "v_status, price, s_price, fg_bill, tax_rate, tax, total, cut_stock, stk_post) values "
            "(?1, ?2, ?3, 1, 10, 1, 0, '0', 10, 0, 0, 7, 0, 10, '1', 1)");
    // An aggregate without a group gives exactly one row, even when no line matches. Sale checks
    // only that the row comes and does not use the number.
    max_auto_ = SqlitePrepare(db, "select max(auto) from invoice1 where inv_no = ?1");
    lines_ = SqlitePrepare(db, "select pro_qty, unit_price, discount, tax_rate from invoice1 "
                               "where inv_no = ?1 order by auto");
    totals_ = SqlitePrepare(db, "update invoice set total = ?1, discount = ?2, tax = ?3, "
                                "sum_total = ?4 where inv_no = ?5");
    amount_ = SqlitePrepare(db, "update bank set amount = ?1 where inv_no = ?2");
  }
  // Must run before the connection closes, because statements that are not finalized keep it from
  // closing. Callers therefore declare the saler after the SqliteDb. A copy of this object would
  // finalize the same statements twice.
  ~SqliteSaler() {
    for (sqlite3_stmt* s : {read_que_, write_que_, insert_header_, insert_bank_, product_, bought_,
                            sold_, insert_line_, max_auto_, lines_, totals_, amount_})
      sqlite3_finalize(s);
  }

  // Saves one sale in eleven transactions: the first takes a number and writes header and account
  // row, then one follows for each of the ten lines. Every transaction that fails is rolled back
  // and run again from its start.
  void Sale(int n) {
    const std::string cust = Code("M", n % kMembers, 5);
    std::string number;
    for (;;) {
      // Read outside the transaction. The reset below ends the read, so no lock is held between
      // here and "begin"; the compare-and-set makes up for the gap.
      sqlite3_step(read_que_);
      // The text belongs to the statement and is valid only until the reset, so it is copied
      // first.
      const std::string last = reinterpret_cast<const char*>(sqlite3_column_text(read_que_, 0));
      sqlite3_reset(read_que_);
      // Drops the five characters "SALN1" and adds one to the rest: "SALN1000041" gives 41, then
      // 42 for the new number.
      number = "SALN1" + Code("", std::stoi(last.substr(5)) + 1, 6);
      Exec("begin");
      bench::SqliteBindText(write_que_, 1, number);
      bench::SqliteBindText(write_que_, 2, last);
      // Two processes may both read SALN1000007. The first to commit gets the next number; the
      // second one's update then changes 0 rows, and it must read the counter again.
      if (!Step(write_que_) || sqlite3_changes(db_) != 1) {
        Exec("rollback");
        continue;
      }
      bench::SqliteBindText(insert_header_, 1, number);
      const std::string key = "0" + std::string("6903") + "1" + cust;
      // Cut to the 11 characters of P_BILL, since SQLite does not enforce the length in char(11).
      // Six characters come from the fixed part, which leaves the first five of the customer
      // number.
      bench::SqliteBindText(insert_header_, 2, key.substr(0, 11));
      bench::SqliteBindText(insert_header_, 3, cust);
      bench::SqliteBindText(insert_bank_, 1, number);
      bench::SqliteBindText(insert_bank_, 2, cust);
      // The rollback also undoes the counter update, so a failed try uses up no number.
      if (!Step(insert_header_) || !Step(insert_bank_)) {
        Exec("rollback");
        continue;
      }
      if (Exec("commit")) break;
      // After a busy commit the transaction is still open, and the next "begin" would fail without
      // this rollback.
      Exec("rollback");
    }
    for (int i = 0; i < kLinesPerSale; ++i) {
      const std::string pro = Code("P", (n * kLinesPerSale + i) % kProducts, 6);
      // The stock lookup made before the line is saved. Its result is not used; it is here for its
      // cost.
      Figure(pro);
      for (;;) {
        Exec("begin");
        bench::SqliteBindText(insert_line_, 1, number);
        bench::SqliteBindText(insert_line_, 2, cust);
        bench::SqliteBindText(insert_line_, 3, pro);
        // First write of the transaction, so it takes the write lock; from here to the commit no
        // other process can change the file. After a failure `ok` skips the later steps and
        // control falls through to the rollback.
        bool ok = Step(insert_line_);
        bench::SqliteBindText(max_auto_, 1, number);
        ok = ok && sqlite3_step(max_auto_) == SQLITE_ROW;
        sqlite3_reset(max_auto_);
        // Runs after the insert, so the figure already counts this line. A negative figure counts
        // as a failed try.
        ok = ok && Figure(pro) >= 0;
        std::vector<TDocumentLine> lines;
        // Reads back all lines of the sale, the new one included: while the third line is being
        // saved this gives three rows.
        bench::SqliteBindText(lines_, 1, number);
        while (ok && sqlite3_step(lines_) == SQLITE_ROW) {
          TDocumentLine line;
          // SQLite holds reals, TotalsOfLines works on ticks of one ten-thousandth: a unit price
          // of 10 becomes 100000.
          line.Quantity = TCurrency::FromDouble(sqlite3_column_double(lines_, 0)).Ticks;
          line.UnitPrice = TCurrency::FromDouble(sqlite3_column_double(lines_, 1)).Ticks;
          line.Discount = TCurrency::FromDouble(sqlite3_column_double(lines_, 2)).Ticks;
          line.TaxRate = TCurrency::FromDouble(sqlite3_column_double(lines_, 3)).Ticks;
          lines.push_back(line);
        }
        sqlite3_reset(lines_);
        const TDocumentTotals t = TotalsOfLines(DocumentMode(1), "0", 0, lines);
        sqlite3_bind_double(totals_, 1, SatangToDouble(t.Total));
        sqlite3_bind_double(totals_, 2, SatangToDouble(t.BillDiscount));
        sqlite3_bind_double(totals_, 3, SatangToDouble(t.Tax));
        sqlite3_bind_double(totals_, 4, SatangToDouble(t.GrandTotal));
        bench::SqliteBindText(totals_, 5, number);
        // A negative grand total is stored as an account amount of 0.
        sqlite3_bind_double(amount_, 1, SatangToDouble(std::max<int64_t>(0, t.GrandTotal)));
        bench::SqliteBindText(amount_, 2, number);
        ok = ok && Step(totals_) && Step(amount_);
        // The line counts only once the commit succeeds. Otherwise the rollback removes it
        // together with the new totals, and the whole round is repeated, so no line is saved
        // twice.
        if (ok && Exec("commit")) break;
        Exec("rollback");
      }
    }
  }

 private:
  // Gives failure back to the caller, because a busy database is an expected outcome in Sale.
  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  // For statements that return no rows: a row would count as failure. The reset follows success
  // and failure alike, as a statement that was stepped cannot be bound again before it.
  static bool Step(sqlite3_stmt* s) {
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return done;
  }
  // Adds column 0 of all rows found for `pro`. The sum is kept in whole ticks, so fractions such
  // as 0.1 do not pile up rounding errors; no rows give 0.
  double SumOf(sqlite3_stmt* s, const std::string& pro) {
    bench::SqliteBindText(s, 1, pro);
    int64_t ticks = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ticks += TCurrency::FromDouble(sqlite3_column_double(s, 0)).Ticks;
    sqlite3_reset(s);
    return static_cast<double>(ticks);
  }
  // PRO_TOTAL + purchases - sales, in ten-thousandths.
  double Figure(const std::string& pro) {
    bench::SqliteBindText(product_, 1, pro);
    // Stays 0 for an unknown product. For a product of 1000000 with three pieces sold the result
    // is 10000000000 + 0 - 30000 = 9999970000.
    double total = 0;
    if (sqlite3_step(product_) == SQLITE_ROW) total = sqlite3_column_double(product_, 0) * 10000;
    sqlite3_reset(product_);
    return total + SumOf(bought_, pro) - SumOf(sold_, pro);
  }

  sqlite3* db_;
  sqlite3_stmt *read_que_, *write_que_, *insert_header_, *insert_bank_, *product_, *bought_,
      *sold_, *insert_line_, *max_auto_, *lines_, *totals_, *amount_;
};

// ---- other processes --------------------------------------------------------------------

// Starts `count` copies of this program saving sales on `file` until `stop` exists.
std::vector<pid_t> StartSavers(const char* side, const std::string& file, const std::string& stop,
                               int count) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    // Gives 1000000, 2000000 and 3000000. As these are multiples of kMembers and kProducts, each
    // saver begins with member 0 and product 0 and so works on the same rows as the others.
    const std::string seed = std::to_string(1000000 * (i + 1));
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child becomes a new program at once and opens the file itself; a SQLite connection
      // must not be carried across a fork. The arguments must match the count and order that main
      // tests. The cast is needed because a variadic call has to end with a real null pointer.
      execl(gProgram, gProgram, "--saver", side, file.c_str(), stop.c_str(), seed.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves without running the exit handlers or flushing
      // the output buffers copied from the parent.
      _exit(4);
    }
    pids.push_back(pid);
  }
  return pids;
}

// The savers look for the stop file between sales, so each finishes the sale it is on before it
// ends.
void StopSavers(const std::string& stop, const std::vector<pid_t>& pids) {
  std::FILE* f = std::fopen(stop.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
  // Only after all savers have ended: one still busy with a sale would otherwise miss the file and
  // go on saving.
  std::filesystem::remove(stop);
}

// The body of a saver process. `n` is its seed and counts up from there, one per sale; `file` must
// exist and be filled already.
int RunSaver(const std::string& side, const std::string& file, const std::string& stop, int n) {
  if (side == "sdb") {
    SdbSide sdb;
    TSDBDatabase& database = sdb.Open(file, false);
    TDocumentCore core(database, 1, ReadDocumentSettings(database));
    while (!std::filesystem::exists(stop)) SdbSale(core, n++);
  } else {
    SqliteDb db = SqliteOpen(file);
    SqliteSaler saler(db.get());
    while (!std::filesystem::exists(stop)) saler.Sale(n++);
  }
  return 0;
}

void ReportLatencies(benchmark::State& state, std::vector<double> ms) {
  // Also keeps ms.size() - 1 below from wrapping around.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) {
    // Takes the sorted sample at q times the count, capped at the last one. For 30 samples p50 is
    // index 15, the 16th smallest, and p99 is index 29, since 29.7 is cut down.
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  // Counts this process's sales only; what the savers store meanwhile shows up just as longer
  // latencies.
  state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
}

// Calls `sale` with 0, 1, 2 and so on and keeps the wall time of each call, including its retries.
template <class Sale>
void TimeSales(benchmark::State& state, Sale&& sale) {
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sale(n++);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  ReportLatencies(state, std::move(ms));
}

void BM_Sdb_SaleSave(benchmark::State& state) {
  const std::string file = bench::BenchFile("sale_save.sdb");
  const std::string stop = bench::BenchFile("sale_save.stop");
  SdbSide side;
  MakeSdbFile(side, file);
  TDocumentCore core(*side.database, 1, ReadDocumentSettings(*side.database));
  // Started after the file is committed and the core is ready. procs:1 starts none, procs:4 starts
  // three.
  const std::vector<pid_t> savers = StartSavers("sdb", file, stop, static_cast<int>(state.range(0)) - 1);
  TimeSales(state, [&core](int n) { SdbSale(core, n); });
  // Outside the timed loop, so waiting for the savers' last sales is not measured.
  StopSavers(stop, savers);
}

void BM_Sqlite_SaleSave(benchmark::State& state) {
  const std::string file = bench::BenchFile("sale_save.db");
  const std::string stop = bench::BenchFile("sale_save.stop");
  MakeSqliteFile(file);
  SqliteDb db = SqliteOpen(file);
  // Declared after `db`, so its statements are finalized before the connection closes.
  SqliteSaler saler(db.get());
  const std::vector<pid_t> savers = StartSavers("sqlite", file, stop, static_cast<int>(state.range(0)) - 1);
  TimeSales(state, [&saler](int n) { saler.Sale(n); });
  StopSavers(stop, savers);
}

// Wall time is used because a save spends much of its time waiting for the disk and for locks,
// which CPU time leaves out. The fixed count gives both sides the same number of sales.
BENCHMARK(BM_Sdb_SaleSave)->ArgName("procs")->Arg(1)->Arg(4)->Iterations(kSaveIterations)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SaleSave)->ArgName("procs")->Arg(1)->Arg(4)->Iterations(kSaveIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- moves over 100 000 lines -----------------------------------------------------------

std::string MoveNumber(int i) { return "SALN1" + Code("", i + 1, 6); }

void BM_Sdb_DocumentMove(benchmark::State& state) {
  const std::string file = bench::BenchFile("document_move.sdb");
  SdbSide side;
  MakeSdbFile(side, file);
  TSDBDatabase& db = *side.database;
  // All 120 000 rows go into one transaction: 10 000 headers, 10 000 account rows and 100 000
  // lines.
  db.StartTransaction();
  TSDBQuery& q = *side.query;
  q.SetSQL("insert into invoice (inv_no, cust_no, sale_no, sum_total) values (:pno, :pcust, '00001', 100 )");
  for (int i = 0; i < kMoveDocuments; ++i) {
    q.ParamByName("pno").SetAsString(MoveNumber(i));
    q.ParamByName("pcust").SetAsString(Code("M", i % kMembers, 5));
    q.ExecSQL();
  }
  q.SetSQL("insert into bank (inv_no, cust_no, amount, fg_tran) values (:pno, :pcust, 100, '2' )");
  for (int i = 0; i < kMoveDocuments; ++i) {
    q.ParamByName("pno").SetAsString(MoveNumber(i));
    q.ParamByName("pcust").SetAsString(Code("M", i % kMembers, 5));
    q.ExecSQL();
  }
  q.SetSQL("insert into invoice1 (inv_no, cust_no, pro_no, pro_qty, unit_price, stk_post) values "
           "(:pno, :pcust, :ppro, 1, 10, 1 )");
  // Same seed as on the SQLite side. Both draw in the same order, document then product for a
  // line, then one document for each move, so they hold the same lines and visit the same
  // documents. An extra draw on one side would break this.
  std::mt19937 random(7);
  for (int i = 0; i < kMoveDocuments * kLinesPerSale; ++i) {
    const int doc = static_cast<int>(random() % kMoveDocuments);  // lines not in header order
    // Documents get ten lines on average, but chance may leave one with none.
    q.ParamByName("pno").SetAsString(MoveNumber(doc));
    q.ParamByName("pcust").SetAsString(Code("M", doc % kMembers, 5));
    q.ParamByName("ppro").SetAsString(Code("P", static_cast<int>(random() % kProducts), 6));
    q.ExecSQL();
  }
  db.Commit(true);
  TDocumentCore core(db, 1, ReadDocumentSettings(db));
  // Queries of their own for the two lookups; `owner` frees them with the rest.
  TSDBQuery& staff = side.owner.Create<TSDBQuery>();
  staff.SetDatabaseName(db.DatabaseName());
  TSDBQuery& party = side.owner.Create<TSDBQuery>();
  party.SetDatabaseName(db.DatabaseName());
  int64_t lines = 0;
  for (auto _ : state) {
    // The number is always one of the headers filled in above, so the result is used without a
    // test.
    const std::optional<TDocumentHeader> header = core.ReadHeader(MoveNumber(static_cast<int>(random() % kMoveDocuments)));
    const std::vector<TDocumentLine> found = core.ReadLines(header->InvNo);
    lines += static_cast<int64_t>(found.size());
    // The query is still open from the move before, so it is closed before its text is set again.
    staff.Close();
    staff.SetSQL(" Select sale_no , sale_name , sale_com  from sale  where sale_No =:m_sale_No ");
    staff.ParamByName("m_sale_No").SetAsString(header->SaleNo);
    staff.Open();
    party.Close();
    party.SetSQL(" Select * from Customer  where Cust_No =:m_Cust_No ");
    party.ParamByName("m_Cust_No").SetAsString(header->CustNo);
    party.Open();
    benchmark::DoNotOptimize(core.AccountBalance(header->CustNo));
    // A document without lines has no product to look up.
    if (!found.empty()) benchmark::DoNotOptimize(core.StockFigure(found.front().ProNo));
  }
  // Guards against timing moves that find nothing, for instance if the line numbers no longer
  // matched the headers.
  Check(state, lines > 0, "no lines found");
  state.SetItemsProcessed(state.iterations());
}

void BM_Sqlite_DocumentMove(benchmark::State& state) {
  const std::string file = bench::BenchFile("document_move.db");
  MakeSqliteFile(file);
  SqliteDb handle = SqliteOpen(file);
  sqlite3* db = handle.get();
  SqliteExec(db, "begin");
  sqlite3_stmt* header_in = SqlitePrepare(db, "insert into invoice (inv_no, cust_no, sale_no, sum_total) values (?1, ?2, '00001', 100)");
  sqlite3_stmt* bank_in = SqlitePrepare(db, "insert into bank (inv_no, cust_no, amount, fg_tran) values (?1, ?2, 100, '2')");
  sqlite3_stmt* line_in = SqlitePrepare(db, "insert into invoice1 (inv_no, cust_no, pro_no, pro_qty, unit_price, stk_post) values (?1, ?2, ?3, 1, 10, 1)");
  for (int i = 0; i < kMoveDocuments; ++i) {
    const std::string no = MoveNumber(i);
    const std::string cust = Code("M", i % kMembers, 5);
    // The first two parameters of both statements are the document and the customer, so one loop
    // can bind them.
    for (sqlite3_stmt* s : {header_in, bank_in}) {
      bench::SqliteBindText(s, 1, no);
      bench::SqliteBindText(s, 2, cust);
      bench::SqliteStepDone(s);
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < kMoveDocuments * kLinesPerSale; ++i) {
    const int doc = static_cast<int>(random() % kMoveDocuments);
    const std::string no = MoveNumber(doc);
    const std::string cust = Code("M", doc % kMembers, 5);
    const std::string pro = Code("P", static_cast<int>(random() % kProducts), 6);
    bench::SqliteBindText(line_in, 1, no);
    bench::SqliteBindText(line_in, 2, cust);
    bench::SqliteBindText(line_in, 3, pro);
    bench::SqliteStepDone(line_in);
  }
  SqliteExec(db, "commit");
  for (sqlite3_stmt* s : {header_in, bank_in, line_in}) sqlite3_finalize(s);
  sqlite3_stmt* header = SqlitePrepare(db, "select * from invoice where inv_no = ?1");
  sqlite3_stmt* lines = SqlitePrepare(db, "select * from invoice1 where inv_no = ?1 order by auto");
  sqlite3_stmt* staff = SqlitePrepare(db, "select sale_no, sale_name, sale_com from sale where sale_no = ?1");
  sqlite3_stmt* party = SqlitePrepare(db, "select * from customer where cust_no = ?1");
  sqlite3_stmt* balance = SqlitePrepare(db, "select amount, fg_tran from bank where cust_no = ?1");
  sqlite3_stmt* product = SqlitePrepare(db, "select pro_total, cut_stock from product where pro_no = ?1");
  sqlite3_stmt* bought = SqlitePrepare(db, "select pro_qty from order1 where pro_no = ?1 and stk_post = 2");
  sqlite3_stmt* sold = SqlitePrepare(db, "select pro_qty from invoice1 where pro_no = ?1 and stk_post = 1");
  int64_t found_lines = 0;
  for (auto _ : state) {
    const std::string no = MoveNumber(static_cast<int>(random() % kMoveDocuments));
    bench::SqliteBindText(header, 1, no);
    std::string cust, sale_no, first_pro;
    if (sqlite3_step(header) == SQLITE_ROW) {
      // Columns 10 and 14 of `invoice` are CUST_NO and SALE_NO in Tables(). The fill sets both in
      // each header, so the text is not null, and it is copied before the reset.
      cust = reinterpret_cast<const char*>(sqlite3_column_text(header, 10));
      sale_no = reinterpret_cast<const char*>(sqlite3_column_text(header, 14));
    }
    sqlite3_reset(header);
    bench::SqliteBindText(lines, 1, no);
    // SQLite produces rows only as they are stepped, so all are fetched to pay for the full read.
    // The first row also supplies the product, column 3, for the stock lookup.
    while (sqlite3_step(lines) == SQLITE_ROW) {
      if (first_pro.empty()) first_pro = reinterpret_cast<const char*>(sqlite3_column_text(lines, 3));
      ++found_lines;
    }
    sqlite3_reset(lines);
    // Needs the header's values, so it follows that read. The empty loop fetches the rows without
    // using them.
    for (auto [s, key] : {std::pair{staff, &sale_no}, std::pair{party, &cust}}) {
      bench::SqliteBindText(s, 1, *key);
      while (sqlite3_step(s) == SQLITE_ROW) {
      }
      sqlite3_reset(s);
    }
    bench::SqliteBindText(balance, 1, cust);
    int64_t ticks = 0;
    while (sqlite3_step(balance) == SQLITE_ROW) {
      const int64_t amount = TCurrency::FromDouble(sqlite3_column_double(balance, 0)).Ticks;
      // Rows marked "0" add to the balance, all others subtract. Here every row is marked "2" with
      // 100, and each member has 10000 / 1000 = 10 documents, so the sum is -10000000 ticks, or
      // -1000.
      ticks += std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(balance, 1)), "0") == 0 ? amount : -amount;
    }
    sqlite3_reset(balance);
    benchmark::DoNotOptimize(ticks);
    // The three reads of a stock figure; rows are only fetched, not added up. With 100 000 lines
    // over 1000 products `sold` returns about 100 rows.
    for (sqlite3_stmt* s : {product, bought, sold}) {
      bench::SqliteBindText(s, 1, first_pro);
      while (sqlite3_step(s) == SQLITE_ROW) {
      }
      sqlite3_reset(s);
    }
  }
  for (sqlite3_stmt* s : {header, lines, staff, party, balance, product, bought, sold}) sqlite3_finalize(s);
  Check(state, found_lines > 0, "no lines found");
  state.SetItemsProcessed(state.iterations());
}

// No fixed count here: the library chooses it and may call the function several times, and each
// call builds the file anew before its timed loop.
BENCHMARK(BM_Sdb_DocumentMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_DocumentMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  gProgram = argv[0];
  // Tested before benchmark::Initialize, as a saver only stores sales and must run no benchmarks.
  // Six arguments are the program, "--saver", the side, the file, the stop file and the seed.
  if (argc == 6 && std::strcmp(argv[1], "--saver") == 0)
    return RunSaver(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  benchmark::Initialize(&argc, argv);
  // "Sdb" and "Sqlite" are the parts in which the names of the paired benchmarks differ, so new
  // cases should keep to that naming.
  bench::RatioReporter reporter({"Sdb"}, {"Sqlite"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
