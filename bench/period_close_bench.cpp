// The period close over a year of trading in the club's own data file, beside SQLite.
//
// The file: the data-file creator's data.sdb with 5 000 products, 20 000 sale headers with
// 100 000 lines (STK_POST 1) and 4 000 purchase headers with 20 000 lines (STK_POST 2), filled
// in one transaction and kept as a template.  SQLite's template "period_close.db" holds the same
// rows in tables of the same names with the same indexes (PRO_NO, INV_NO and AUTO of the line
// tables, PRO_NO of product, INV_NO of the headers).
//
// Cases (items: products), each on a fresh copy of its template (the copy not timed):
//   BM_Engine_PeriodClose  the program's close as its window runs it: the file opened alone,
//                          the two grouped movement sums, the four deletes, the opening-stock
//                          header, a line and an update per product, one transaction
//                          committed with flushing
//   BM_Sqlite_PeriodClose  the same statements in one SQLite transaction (synchronous FULL),
//                          each prepared once and stepped per product
// The movements are two grouped sums (one per line table), not two queries per product: in this
// file those 10 000 queries took 1.7 to 3 s against about 1 s for the two grouped ones.
// Where our time goes (release build, a busy machine, phases timed at each statement): the two
// grouped sums about 1.1 s (a scan of 120 000 lines without an index on STK_POST), the four
// deletes about 1.2 s (144 000 rows and their index entries), the 5 000 line inserts and the
// 5 000 updates 0.5 to 1 s each (every statement is lexed and parsed again at each run, about
// 100 us apiece), the flushed commit about 0.55 s.
// Both sides check the opening-stock lines' total quantity against the rows generated here.
//
// The machine may be busy: compare the two sides of one run, repetitions interleaved:
//   period_close_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/documents/core/document_totals.h"
#include "app/platform/money.h"
#include "app/shell/data_file_creator.h"
#include "app/shell/period_close/period_close.h"
#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;

constexpr int kProducts = 5000;
constexpr int kSaleHeaders = 20000;
constexpr int kSaleLines = 100000;
constexpr int kPurchaseHeaders = 4000;
constexpr int kPurchaseLines = 20000;

struct Line {
  std::string inv_no, pro_no;
  int qty;
};
struct Data {
  std::vector<Line> sales, purchases;
  std::vector<int> opening;  // PRO_TOTAL of each product
  int64_t carried = 0;       // the sum of every product's carried stock
};

const Data& Rows() {
  static const Data data = [] {
    std::mt19937 random(2569);
    Data d;
    for (int p = 0; p < kProducts; ++p) {
      d.opening.push_back(static_cast<int>(random() % 10));
      d.carried += d.opening.back();
    }
    for (int i = 0; i < kSaleLines; ++i) {
      const int product = static_cast<int>(random() % kProducts);
      const int qty = 1 + static_cast<int>(random() % 5);
      d.sales.push_back({Code("SALN1", i % kSaleHeaders + 1, 6), Code("P", product, 6), qty});
      d.carried -= qty;
    }
    for (int i = 0; i < kPurchaseLines; ++i) {
      const int product = static_cast<int>(random() % kProducts);
      const int qty = 1 + static_cast<int>(random() % 40);
      d.purchases.push_back(
          {Code("BUYN1", i % kPurchaseHeaders + 1, 6), Code("P", product, 6), qty});
      d.carried += qty;
    }
    return d;
  }();
  return data;
}

// ---------------------------------------------------------------------------------------------
// The club's file.

std::string Folder() { return bench::BenchFile("period_close"); }
std::string Template() { return Folder() + "/data.sdb"; }
std::string Work() { return bench::BenchFile("period_close_work.sdb"); }

void FillClubFile() {
  std::filesystem::remove_all(Folder());
  if (!sdb::app::CreateDataFolder(Folder())) std::abort();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("fill");
  db.SetDatabaseFileName(Template());
  db.MultiUser = true;
  db.Open();
  db.StartTransaction();
  const Data& d = Rows();
  auto table = [&](const char* name) -> sdb::TSDBTable& {
    sdb::TSDBTable& t = owner.Create<sdb::TSDBTable>();
    t.SetDatabaseName("fill");
    t.SetTableName(name);
    t.Open();
    return t;
  };
  sdb::TSDBTable& products = table("product");
  for (int p = 0; p < kProducts; ++p) {
    products.Append();
    products.FieldByName("PRO_NO").SetAsString(Code("P", p, 6));
    products.FieldByName("PRO_NAME").SetAsString("Product " + std::to_string(p));
    products.FieldByName("PRO_UNIT").SetAsString("pc");
    products.FieldByName("PRO_TOTAL").SetAsFloat(d.opening[static_cast<size_t>(p)]);
    products.FieldByName("PRO_BPRICE").SetAsFloat(10.25 + p % 100);
    products.FieldByName("TAX_RATE").SetAsFloat(p % 3 == 0 ? 0 : 7);
    products.FieldByName("CUT_STOCK").SetAsString("1");
    products.Post();
  }
  auto headers = [&](const char* name, const char* prefix, int count) {
    sdb::TSDBTable& t = table(name);
    for (int h = 1; h <= count; ++h) {
      t.Append();
      t.FieldByName("INV_NO").SetAsString(Code(prefix, h, 6));
      t.FieldByName("INV_DATE").SetAsString("01/06/2569");
      t.Post();
    }
  };
  auto lines = [&](const char* name, const std::vector<Line>& rows, double stk_post) {
    sdb::TSDBTable& t = table(name);
    for (const Line& l : rows) {
      t.Append();
      t.FieldByName("INV_NO").SetAsString(l.inv_no);
      t.FieldByName("PRO_NO").SetAsString(l.pro_no);
      t.FieldByName("PRO_QTY").SetAsFloat(l.qty);
      t.FieldByName("STK_POST").SetAsFloat(stk_post);
      t.Post();
    }
  };
  headers("invoice", "SALN1", kSaleHeaders);
  lines("invoice1", d.sales, 1);
  headers("order0", "BUYN1", kPurchaseHeaders);
  lines("order1", d.purchases, 2);
  db.Commit(true);
  owner.FreeComponents();
}

// The opening-stock lines' quantity, read on a connection of its own.
int64_t EngineCarried(const std::string& file) {
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("check");
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  sdb::TSDBQuery& q = owner.Create<sdb::TSDBQuery>();
  q.SetDatabaseName("check");
  q.SetSQL("select sum(pro_qty), count(*) from order1");
  q.Open();
  const int64_t carried = q.Fields(1).AsInteger() == kProducts
                              ? static_cast<int64_t>(q.Fields(0).AsFloat())
                              : INT64_MIN;
  q.Close();
  owner.FreeComponents();
  return carried;
}

void BM_Engine_PeriodClose(benchmark::State& state) {
  static sdb::TSDBDataAccess access;
  static const bool filled = [] {
    sdb::InstallSQLEngine();
    FillClubFile();
    return true;
  }();
  (void)filled;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(Template(), Work(),
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    {
      sdb::app::TPeriodClose close({Work(), 5, true});
      Check(state, close.Open() == sdb::app::TPeriodCloseOpen::kOpened, "not opened");
      const auto result = close.Run({"MOUI", close.ModeDigit(), "1", "0", "13/12/2569"});
      Check(state, result == sdb::app::TPeriodCloseResult::kClosed, close.LastError().c_str());
      close.Close();
    }
    state.PauseTiming();
    Check(state, EngineCarried(Work()) == Rows().carried, "carried stock differs");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
}

// ---------------------------------------------------------------------------------------------
// SQLite.

std::string SqliteTemplate() { return bench::BenchFile("period_close.db"); }
std::string SqliteWork() { return bench::BenchFile("period_close_work.db"); }

const char* kSqliteSchema =
    "CREATE TABLE product(PRO_NO CHAR(15), PRO_NAME CHAR(50), PRO_UNIT CHAR(10), "
    "PRO_TOTAL DOUBLE, PRO_BPRICE DOUBLE, TAX_RATE DOUBLE, CUT_STOCK CHAR(1));"
    "CREATE UNIQUE INDEX product_PRO_NO ON product(PRO_NO);"
    "CREATE TABLE invoice(INV_NO CHAR(11), OF_NO CHAR(2), INV_DATE CHAR(10), INV_TIME CHAR(11),"
    " REF_ORDER CHAR(100), CUST_CRE CHAR(6), MONEY_OK CHAR(10), FP CHAR(1), FG_END CHAR(1),"
    " FG_BYE CHAR(1), FG_OK SMALLINT, TAX_RATE DOUBLE, TOTAL DOUBLE, TAX DOUBLE,"
    " SUM_TOTAL DOUBLE);"
    "CREATE UNIQUE INDEX invoice_INV_NO ON invoice(INV_NO);"
    "CREATE TABLE order0 AS SELECT * FROM invoice WHERE 0;"
    "CREATE UNIQUE INDEX order0_INV_NO ON order0(INV_NO);"
    "CREATE TABLE invoice1(AUTO INTEGER PRIMARY KEY, INV_NO CHAR(11), PRO_NO CHAR(15),"
    " PRO_NAME CHAR(50), PRO_QTY DOUBLE, PRO_UNIT CHAR(10), UNIT_PRICE DOUBLE, PRICE DOUBLE,"
    " TAX_RATE DOUBLE, TAX DOUBLE, TOTAL DOUBLE, CUT_STOCK CHAR(1), STK_POST DOUBLE,"
    " EARN DOUBLE, DISCOUNT DOUBLE, S_PRICE DOUBLE, FG_BILL SMALLINT);"
    "CREATE INDEX invoice1_INV_NO ON invoice1(INV_NO);"
    "CREATE INDEX invoice1_PRO_NO ON invoice1(PRO_NO);"
    "CREATE TABLE order1(AUTO INTEGER PRIMARY KEY, INV_NO CHAR(11), PRO_NO CHAR(15),"
    " PRO_NAME CHAR(50), PRO_QTY DOUBLE, PRO_UNIT CHAR(10), UNIT_PRICE DOUBLE, PRICE DOUBLE,"
    " TAX_RATE DOUBLE, TAX DOUBLE, TOTAL DOUBLE, CUT_STOCK CHAR(1), STK_POST DOUBLE,"
    " EARN DOUBLE, DISCOUNT DOUBLE, S_PRICE DOUBLE, FG_BILL SMALLINT);"
    "CREATE INDEX order1_INV_NO ON order1(INV_NO);"
    "CREATE INDEX order1_PRO_NO ON order1(PRO_NO);";

void FillSqliteFile() {
  std::remove(SqliteTemplate().c_str());
  sqlite3* opened = nullptr;
  if (sqlite3_open(SqliteTemplate().c_str(), &opened) != SQLITE_OK) std::abort();
  SqliteDb db(opened);
  SqliteExec(opened, kSqliteSchema);
  SqliteExec(opened, "BEGIN");
  const Data& d = Rows();
  sqlite3_stmt* s = SqlitePrepare(
      opened, "INSERT INTO product VALUES(?,?,'pc',?,?,?,'1')");
  for (int p = 0; p < kProducts; ++p) {
    const std::string code = Code("P", p, 6), name = "Product " + std::to_string(p);
    bench::SqliteBindText(s, 1, code);
    bench::SqliteBindText(s, 2, name);
    sqlite3_bind_double(s, 3, d.opening[static_cast<size_t>(p)]);
    sqlite3_bind_double(s, 4, 10.25 + p % 100);
    sqlite3_bind_double(s, 5, p % 3 == 0 ? 0 : 7);
    bench::SqliteStepDone(s);
  }
  sqlite3_finalize(s);
  auto headers = [&](const char* table, const char* prefix, int count) {
    const std::string sql =
        std::string("INSERT INTO ") + table + "(INV_NO, INV_DATE) VALUES(?,'01/06/2569')";
    sqlite3_stmt* h = SqlitePrepare(opened, sql.c_str());
    for (int i = 1; i <= count; ++i) {
      const std::string inv_no = Code(prefix, i, 6);
      bench::SqliteBindText(h, 1, inv_no);
      bench::SqliteStepDone(h);
    }
    sqlite3_finalize(h);
  };
  auto lines = [&](const char* table, const std::vector<Line>& rows, double stk_post) {
    const std::string sql = std::string("INSERT INTO ") + table +
                            "(INV_NO, PRO_NO, PRO_QTY, STK_POST) VALUES(?,?,?,?)";
    sqlite3_stmt* l = SqlitePrepare(opened, sql.c_str());
    for (const Line& row : rows) {
      bench::SqliteBindText(l, 1, row.inv_no);
      bench::SqliteBindText(l, 2, row.pro_no);
      sqlite3_bind_double(l, 3, row.qty);
      sqlite3_bind_double(l, 4, stk_post);
      bench::SqliteStepDone(l);
    }
    sqlite3_finalize(l);
  };
  headers("invoice", "SALN1", kSaleHeaders);
  lines("invoice1", d.sales, 1);
  headers("order0", "BUYN1", kPurchaseHeaders);
  lines("order1", d.purchases, 2);
  SqliteExec(opened, "COMMIT; ANALYZE");
}

// The close's statements on SQLite, in one transaction.
void SqliteClose(sqlite3* db) {
  SqliteExec(db, "PRAGMA synchronous = FULL; BEGIN");
  struct Product {
    std::string pro_no, pro_name, pro_unit, cut_stock;
    double carried, bprice, tax_rate;
  };
  std::vector<Product> products;
  sqlite3_stmt* list = SqlitePrepare(
      db, "SELECT pro_no, pro_name, pro_unit, pro_total, pro_bprice, tax_rate, cut_stock "
          "FROM product ORDER BY pro_no");
  auto text = [](sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
  };
  while (sqlite3_step(list) == SQLITE_ROW)
    products.push_back({text(list, 0), text(list, 1), text(list, 2), text(list, 6),
                        sqlite3_column_double(list, 3), sqlite3_column_double(list, 4),
                        sqlite3_column_double(list, 5)});
  sqlite3_finalize(list);
  std::map<std::string, double> movement;
  for (const char* sql :
       {"SELECT PRO_NO, sum(PRO_QTY) FROM order1 WHERE STK_POST = 2.00 GROUP BY PRO_NO",
        "SELECT PRO_NO, -sum(PRO_QTY) FROM invoice1 WHERE STK_POST = 1.00 GROUP BY PRO_NO"}) {
    sqlite3_stmt* sums = SqlitePrepare(db, sql);
    while (sqlite3_step(sums) == SQLITE_ROW)
      movement[text(sums, 0)] += sqlite3_column_double(sums, 1);
    sqlite3_finalize(sums);
  }
  for (Product& p : products) {
    const auto found = movement.find(p.pro_no);
    if (found != movement.end()) p.carried += found->second;
  }
  SqliteExec(db, "DELETE FROM order0; DELETE FROM order1 WHERE AUTO > 0; DELETE FROM invoice; "
                 "DELETE FROM invoice1 WHERE AUTO > 0");
  SqliteExec(db, "INSERT INTO order0 (INV_NO, OF_NO, INV_DATE, INV_TIME, REF_ORDER, CUST_CRE, "
                 "MONEY_OK, FP, FG_END, FG_BYE, FG_OK, TAX_RATE, TOTAL, TAX, SUM_TOTAL) VALUES "
                 "('MOUI3000001', '00', '13/12/2569', '0', 'Stock', 'cash', '0', '0', '0', '0', "
                 "0, 0, 0, 0, 0)");
  sqlite3_stmt* line = SqlitePrepare(
      db, "INSERT INTO order1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, PRICE, "
          "TAX_RATE, TAX, TOTAL, CUT_STOCK, STK_POST, EARN, DISCOUNT, S_PRICE, FG_BILL) "
          "VALUES ('MOUI3000001', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, 0, 0, 0, 0)");
  for (const Product& p : products) {
    // The same exact amounts as the program's.
    const int64_t price =
        sdb::app::LineAmounts({p.bprice, p.carried, 0, p.tax_rate}).Gross;
    const sdb::app::TOpeningLineTax tax = sdb::app::OpeningLineTax(price, p.tax_rate, "1", "0");
    bench::SqliteBindText(line, 1, p.pro_no);
    bench::SqliteBindText(line, 2, p.pro_name);
    sqlite3_bind_double(line, 3, p.carried);
    bench::SqliteBindText(line, 4, p.pro_unit);
    sqlite3_bind_double(line, 5, p.bprice);
    sqlite3_bind_double(line, 6, sdb::app::SatangToDouble(price));
    sqlite3_bind_double(line, 7, p.tax_rate);
    sqlite3_bind_double(line, 8, sdb::app::SatangToDouble(tax.Tax));
    sqlite3_bind_double(line, 9, sdb::app::SatangToDouble(tax.Total));
    bench::SqliteBindText(line, 10, p.cut_stock);
    bench::SqliteStepDone(line);
  }
  sqlite3_finalize(line);
  sqlite3_stmt* update = SqlitePrepare(db, "UPDATE product SET PRO_TOTAL = ? WHERE PRO_NO = ?");
  for (const Product& p : products) {
    sqlite3_bind_double(update, 1, 0);
    bench::SqliteBindText(update, 2, p.pro_no);
    bench::SqliteStepDone(update);
  }
  sqlite3_finalize(update);
  SqliteExec(db, "COMMIT");
}

void BM_Sqlite_PeriodClose(benchmark::State& state) {
  static const bool filled = [] {
    FillSqliteFile();
    return true;
  }();
  (void)filled;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(SqliteTemplate(), SqliteWork(),
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    sqlite3* opened = nullptr;
    if (sqlite3_open(SqliteWork().c_str(), &opened) != SQLITE_OK) std::abort();
    SqliteDb db(opened);
    SqliteClose(opened);
    state.PauseTiming();
    sqlite3_stmt* check = SqlitePrepare(opened, "SELECT sum(PRO_QTY), count(*) FROM order1");
    sqlite3_step(check);
    Check(state,
          sqlite3_column_int(check, 1) == kProducts &&
              static_cast<int64_t>(sqlite3_column_double(check, 0)) == Rows().carried,
          "carried stock differs");
    sqlite3_finalize(check);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
}

BENCHMARK(BM_Engine_PeriodClose)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_PeriodClose)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv);
}
