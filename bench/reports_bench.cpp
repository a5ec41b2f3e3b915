// The report windows' own processing (their Qt-free models) over a year of the club's sales,
// in the program's data file opened for several users, beside the same statements on SQLite.
//
// The file: the data-file creator's data.sdb (every table and index of the program) holding
// 5 000 products, 20 000 sale headers over the Buddhist-era year 2567 (dates "dd/mm/yyyy",
// numbered in date order, the type digit "1" or "2") with 100 000 lines in an order that is not
// the headers' (one product in fifty lines is the busy product P000007), and 1 000 purchase
// headers ("3"/"4") with 5 000 lines.  Made once into the benchmarks' folder (SDB_BENCH_DIR)
// and used again by later runs.  SQLite's file holds the same rows in tables of the same
// columns and the same indexes (documents by INV_NO, lines by INV_NO and PRO_NO, products by
// PRO_NO).  Ours is opened through TSDBDatabase for several users while a second process holds
// the file open; SQLite runs in WAL with synchronous NORMAL.
//
// Cases, each a pair BM_Engine_<Case> / BM_Sqlite_<Case> (items: processings):
//   LineListMonth        the sale line list of March (TBuySaleLodModel, flat-rate kind): the
//                        lines joined to their headers, the period on the date text rebuilt as
//                        yyyymmdd, walked with the fixed-point totals, then the headers'
//                        discounts of the period
//   LineListYear         the same over the whole year
//   LineListSalesperson  March's lines of one salesperson (TSaleLinesModel)
//   StockCard            a year's stock card of the busy product (TStockCardModel: the movements
//                        before the period, the period's into a working table, its listing)
//   BestSale             best sellers by amount (TBestSaleModel: the lines grouped by product)
//   CostAnalysis         every product's bought, sold, cost and sales (TProductBudgetModel)
// SQLite runs the same SQL (substr and || for the engine's SUBSTRING and +) and the same walk;
// every run checks rows and exact totals against SQLite's.
//
// Where our time goes (perf, release build).  No index can serve the period on either side:
// it is an expression of the header's date text.  The line lists walk every header in
// document-number order testing that expression (the SUBSTRINGs and BETWEEN on each), reach
// the lines of a header in the period through the lines' INV_NO index, read each record from
// the shared file (a page read and its version check per record page a statement meets) and
// copy every joined row into the result table; the discounts read the headers once more.  The
// salesperson's list is nearly all that header walk.  The stock card runs its two statements
// (before and in the period), each reading the product's lines through the PRO_NO index and
// seeking their headers, then inserts the period's lines into its working table one statement
// a line.  Best sellers group every line through a temporary index of the copied rows; the
// cost analysis copies every line it sums into a result table before the model reads it.
//
// The machine may be busy: compare the two sides of one run, repetitions interleaved:
//   reports_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/platform/text_bridge.h"
#include "app/reports/best_sale_model.h"
#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/product_budget_model.h"
#include "app/reports/report_rules.h"
#include "app/reports/stock_card_model.h"
#include "app/shell/app_tables.h"
#include "app/shell/data_file_creator.h"
#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "shared_file_holder.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteExec;
using bench::SqlitePrepare;
using sdb::app::TFixed4Sum;

constexpr int kProducts = 5000;
constexpr int kHeaders = 20000;
constexpr int kLines = 100000;
constexpr int kBuyHeaders = 1000;
constexpr int kBuyLines = 5000;
constexpr int kSalespeople = 20;
const char* const kBusyProduct = "P000007";
const char* const kMonthFrom = "01/03/2567";
const char* const kMonthTo = "31/03/2567";
const char* const kYearFrom = "01/01/2567";
const char* const kYearTo = "31/12/2567";
const char* const kSalesperson = "S0007";

// ---------------------------------------------------------------------------------------------
// The rows, the same for both files: each row a table name and its columns' values.

struct Value {
  const char* column;
  std::string text;  // when `is_text`
  double number = 0;
  bool is_text = true;
};
Value T(const char* column, std::string text) { return {column, std::move(text), 0, true}; }
Value N(const char* column, double number) { return {column, {}, number, false}; }

// Day `n` (0..359) of 2567 as "dd/mm/2567": twelve months of thirty days, spread over 1..28.
std::string DateOf(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/2567", 1 + (n % 30) * 28 / 30, 1 + n / 30);
  return text;
}

template <typename Row>
void ForEachRow(const Row& row) {
  std::mt19937 random(2567);
  const std::string unit = sdb::app::ToCp874(QStringLiteral("ชิ้น"));
  for (int p = 0; p < kProducts; ++p)
    row("product", {T("PRO_NO", Code("P", p, 6)), T("PRO_NAME", "Product " + std::to_string(p)),
                    T("PRO_UNIT", unit)});
  // Sale headers in date order; every fourth one value-added ("2").
  for (int h = 0; h < kHeaders; ++h)
    row("invoice", {T("INV_NO", Code(h % 4 == 0 ? "SALN2" : "SALN1", h, 6)),
                    T("INV_DATE", DateOf(h * 360 / kHeaders)),
                    T("DUE_DATE", DateOf(h * 360 / kHeaders)),
                    T("INV_TIME", Code("", 80000 + h % 1000 * 10, 6)),
                    T("CUST_NO", Code("M", h % 500, 5)), T("CUST_NAME", "Member"),
                    T("SALE_NO", Code("S", h % kSalespeople, 4)), T("SALE_NAME", "Staff"),
                    N("CUST_DISC", 0), N("DISCOUNT", (h % 7) * 0.25), N("FG_OK", 1),
                    N("SUM_TOTAL", 100)});
  auto line = [&](const char* table, const std::string& inv_no, int product, double stk_post) {
    const std::string pro_no = random() % 50 == 0 ? kBusyProduct : Code("P", product, 6);
    const double qty = 1 + random() % 10;
    const double unit_price = static_cast<double>(500 + random() % 30000) / 100;
    const double price = qty * unit_price;
    const double tax = std::round(price * 7) / 100;
    row(table, {T("INV_NO", inv_no), T("CUST_NO", "M00001"), T("PRO_NO", pro_no),
                T("PRO_NAME", "Product " + pro_no.substr(1)), N("PRO_QTY", qty),
                T("PRO_UNIT", unit), N("UNIT_PRICE", unit_price), N("DISCOUNT", 0),
                N("PRICE", price), N("TAX", tax), N("TOTAL", price + tax),
                N("STK_POST", stk_post)});
  };
  // Lines in an order that is not the headers'; one in a hundred moves no stock.
  for (int i = 0; i < kLines; ++i) {
    const int h = static_cast<int>(int64_t{i} * 7919 % kHeaders);
    line("invoice1", Code(h % 4 == 0 ? "SALN2" : "SALN1", h, 6),
         static_cast<int>(random() % kProducts), i % 100 == 0 ? 0 : 1);
  }
  for (int h = 0; h < kBuyHeaders; ++h)
    row("order0", {T("INV_NO", Code(h % 2 == 0 ? "BUYN3" : "BUYN4", h, 6)),
                   T("INV_DATE", DateOf(h * 360 / kBuyHeaders)),
                   T("DUE_DATE", DateOf(h * 360 / kBuyHeaders)), T("CUST_NO", "V0001"),
                   T("CUST_NAME", "Vendor"), N("CUST_DISC", 0), N("DISCOUNT", 0), N("FG_OK", 1),
                   N("SUM_TOTAL", 100)});
  for (int i = 0; i < kBuyLines; ++i) {
    const int h = static_cast<int>(int64_t{i} * 613 % kBuyHeaders);
    line("order1", Code(h % 2 == 0 ? "BUYN3" : "BUYN4", h, 6),
         static_cast<int>(random() % kProducts), 2);
  }
}

// ---------------------------------------------------------------------------------------------
// The files.

std::string Folder() { return bench::BenchFile("reports"); }
std::string OursPath() { return Folder() + "/data.sdb"; }
std::string TheirsPath() { return Folder() + "/reports.db"; }
std::string Done(const std::string& path) { return path + ".done"; }

void MakeOurs() {
  std::filesystem::remove_all(Folder());
  if (!sdb::app::CreateDataFolder(Folder())) std::abort();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("fill");
  db.SetDatabaseFileName(OursPath());
  db.SilentMode = true;
  db.Open();
  db.StartTransaction();
  std::map<std::string, sdb::TSDBTable*> tables;
  ForEachRow([&](const char* name, const std::vector<Value>& values) {
    sdb::TSDBTable*& table = tables[name];
    if (table == nullptr) {
      table = &owner.Create<sdb::TSDBTable>();
      table->SetDatabaseName("fill");
      table->SetTableName(name);
      table->Open();
    }
    table->Append();
    for (const Value& v : values) {
      if (v.is_text)
        table->FieldByName(v.column).SetAsString(v.text);
      else
        table->FieldByName(v.column).SetAsFloat(v.number);
    }
    table->Post();
  });
  db.Commit(true);
  owner.FreeComponents();
}

// SQLite's tables: the program's columns and indexes (AUTO as the row id).
std::string SqliteSchema() {
  std::string sql;
  for (const char* name : {"product", "invoice", "invoice1", "order0", "order1"}) {
    const sdb::app::TTableDef& def = *sdb::app::FindAppTable(name);
    sql += "CREATE TABLE " + def.Name + "(";
    for (size_t c = 0; c < def.Columns.size(); ++c) {
      const sdb::app::TColumnDef& column = def.Columns[c];
      sql += (c == 0 ? "" : ", ") + column.Name;
      switch (column.Type) {
        case sdb::app::TColumnType::kText: sql += " CHAR(" + std::to_string(column.Size) + ")"; break;
        case sdb::app::TColumnType::kAutoInc: sql += " INTEGER PRIMARY KEY"; break;
        case sdb::app::TColumnType::kFloat: sql += " DOUBLE"; break;
        default: sql += " INTEGER"; break;
      }
    }
    sql += ");";
    for (const sdb::app::TTableIndexDef& index : def.Indexes)
      if (index.Column != "AUTO")
        sql += std::string("CREATE ") + (index.Unique ? "UNIQUE " : "") + "INDEX " + def.Name +
               "_" + index.Name + " ON " + def.Name + "(" + index.Column + ");";
  }
  return sql;
}

void MakeTheirs() {
  const std::string path = TheirsPath();
  for (const char* end : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + end);
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  bench::SqliteDb db(raw);
  SqliteExec(raw, SqliteSchema().c_str());
  SqliteExec(raw, "BEGIN");
  ForEachRow([&](const char* name, const std::vector<Value>& values) {
    std::string sql = std::string("INSERT INTO ") + name + "(";
    std::string marks;
    for (const Value& v : values) {
      sql += std::string(marks.empty() ? "" : ",") + v.column;
      marks += marks.empty() ? "?" : ",?";
    }
    sqlite3_stmt* insert = SqlitePrepare(raw, (sql + ") VALUES(" + marks + ")").c_str());
    int column = 1;
    for (const Value& v : values) {
      if (v.is_text)
        bench::SqliteBindText(insert, column++, v.text);
      else
        sqlite3_bind_double(insert, column++, v.number);
    }
    bench::SqliteStepDone(insert);
    sqlite3_finalize(insert);
  });
  SqliteExec(raw, "COMMIT; ANALYZE");
}

// ---------------------------------------------------------------------------------------------
// The two sides.

struct Ours {
  Ours() {
    sdb::InstallSQLEngine();
    if (!std::filesystem::exists(Done(OursPath()))) {
      std::fprintf(stderr, "making %s\n", OursPath().c_str());
      MakeOurs();
      std::FILE* done = std::fopen(Done(OursPath()).c_str(), "w");
      if (done != nullptr) std::fclose(done);
    }
    bench::StartHolder(OursPath());
    bench::OpenShared(owner.Create<sdb::TSDBDatabase>(), "reports", OursPath());
  }
  sdb::TSDBQuery& Query() {
    sdb::TSDBQuery& query = owner.Create<sdb::TSDBQuery>();
    query.SetDatabaseName("reports");
    return query;
  }
  sdb::TSDBDataAccess access;
  sdb::TSDBComponentOwner owner;
};

Ours& OurSide() {
  static Ours* side = new Ours();  // lives to the end of the program
  return *side;
}

sqlite3* TheirSide() {
  static sqlite3* db = [] {
    OurSide();  // our file first: its folder is made afresh
    if (!std::filesystem::exists(Done(TheirsPath()))) {
      std::fprintf(stderr, "making %s\n", TheirsPath().c_str());
      MakeTheirs();
      std::FILE* done = std::fopen(Done(TheirsPath()).c_str(), "w");
      if (done != nullptr) std::fclose(done);
    }
    sqlite3* raw = nullptr;
    if (sqlite3_open(TheirsPath().c_str(), &raw) != SQLITE_OK) std::abort();
    SqliteExec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    return raw;
  }();
  return db;
}

// The period key of a date column, as the windows' SUBSTRINGs build it.
std::string Key(const char* column) {
  return std::string("(substr(") + column + ",7,4)||substr(" + column + ",4,2)||substr(" +
         column + ",1,2))";
}
std::string KeyOf(const char* date) {
  return sdb::app::ToCp874(sdb::app::PeriodKey(QString::fromLatin1(date)));
}

// The index of a result column named `name` from position `from` on.
int ColumnOf(sqlite3_stmt* statement, const char* name, int from = 0) {
  for (int c = from; c < sqlite3_column_count(statement); ++c)
    if (std::strcmp(sqlite3_column_name(statement, c), name) == 0) return c;
  std::abort();
}

double FloatAt(sqlite3_stmt* statement, int column) {
  return sqlite3_column_double(statement, column);  // NULL reads as 0, as the models read it
}

// ---------------------------------------------------------------------------------------------
// The line lists.

struct LineTotals {
  int64_t rows = 0;
  TFixed4Sum net, vat, disc;
  bool Same(const LineTotals& o) const {
    return rows == o.rows && net.Count() == o.net.Count() && vat.Count() == o.vat.Count() &&
           disc.Count() == o.disc.Count();
  }
};

// SQLite's line list: the lines of the period with the type digit, walked as LineValuesOf
// reads them, then the headers' discounts.  `extra`: a further condition on the header with
// ?3 bound to `value`.
LineTotals TheirLineList(const char* from, const char* to, const char* digit, const char* select,
                         const std::string& extra = {}, const char* value = nullptr,
                         bool discounts = true) {
  sqlite3* db = TheirSide();
  const std::string key = Key("invoice.INV_DATE");
  sqlite3_stmt* lines = SqlitePrepare(
      db, (std::string("SELECT ") + select +
           ", invoice1.* FROM invoice, invoice1 WHERE invoice.INV_NO = invoice1.INV_NO AND " +
           key + " BETWEEN ?1 AND ?2" +
           (digit != nullptr ? std::string(" AND substr(invoice.INV_NO,5,1)='") + digit + "'"
                             : std::string()) +
           extra)
              .c_str());
  const std::string begin = KeyOf(from), end = KeyOf(to);
  bench::SqliteBindText(lines, 1, begin);
  bench::SqliteBindText(lines, 2, end);
  if (value != nullptr) sqlite3_bind_text(lines, 3, value, -1, SQLITE_STATIC);
  // The line's own columns come after the header's.
  const int first = sqlite3_column_count(lines) - static_cast<int>(
                                                      sdb::app::FindAppTable("invoice1")
                                                          ->Columns.size());
  const int unit_price = ColumnOf(lines, "UNIT_PRICE", first), qty = ColumnOf(lines, "PRO_QTY", first),
            price = ColumnOf(lines, "PRICE", first), tax = ColumnOf(lines, "TAX", first),
            total = ColumnOf(lines, "TOTAL", first);
  LineTotals totals;
  double amount = 0;
  while (sqlite3_step(lines) == SQLITE_ROW) {
    ++totals.rows;
    amount += FloatAt(lines, unit_price) * FloatAt(lines, qty) + FloatAt(lines, price);
    totals.net.Add(FloatAt(lines, total));
    totals.vat.Add(FloatAt(lines, tax));
  }
  benchmark::DoNotOptimize(amount);
  sqlite3_finalize(lines);
  if (!discounts) return totals;
  sqlite3_stmt* disc = SqlitePrepare(
      db, ("SELECT DISCOUNT FROM invoice WHERE " + Key("INV_DATE") +
           " BETWEEN ?1 AND ?2 AND substr(INV_NO,5,1)='" + digit + "'")
              .c_str());
  bench::SqliteBindText(disc, 1, begin);
  bench::SqliteBindText(disc, 2, end);
  while (sqlite3_step(disc) == SQLITE_ROW) totals.disc.Add(FloatAt(disc, 0));
  sqlite3_finalize(disc);
  return totals;
}

LineTotals TheirLodList(const char* from, const char* to) {
  return TheirLineList(from, to, "1",
                       "invoice.INV_NO, invoice.INV_DATE, invoice.CUST_NO, invoice.CUST_DISC");
}

LineTotals OurLodList(sdb::TSDBQuery& lines, sdb::TSDBQuery& discounts, const char* from,
                      const char* to) {
  sdb::app::TBuySaleLodModel model(sdb::app::TLineSide::kSales);
  model.Run(lines, discounts, QString::fromLatin1(from), QString::fromLatin1(to), 0);
  LineTotals totals;
  totals.rows = lines.RecordCount();
  totals.net = model.Net();
  totals.vat = model.Vat();
  totals.disc = model.Discount();
  lines.Close();
  return totals;
}

void EngineLodList(benchmark::State& state, const char* from, const char* to) {
  Ours& ours = OurSide();
  sdb::TSDBQuery& lines = ours.Query();
  sdb::TSDBQuery& discounts = ours.Query();
  const LineTotals expected = TheirLodList(from, to);
  for (auto _ : state)
    Check(state, OurLodList(lines, discounts, from, to).Same(expected) && expected.rows > 0,
          "line list differs");
  state.SetItemsProcessed(state.iterations());
}

void BM_Engine_LineListMonth(benchmark::State& state) { EngineLodList(state, kMonthFrom, kMonthTo); }
void BM_Sqlite_LineListMonth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirLodList(kMonthFrom, kMonthTo));
  state.SetItemsProcessed(state.iterations());
}
void BM_Engine_LineListYear(benchmark::State& state) { EngineLodList(state, kYearFrom, kYearTo); }
void BM_Sqlite_LineListYear(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirLodList(kYearFrom, kYearTo));
  state.SetItemsProcessed(state.iterations());
}

LineTotals TheirSalespersonList() {
  return TheirLineList(kMonthFrom, kMonthTo, nullptr,
                       "invoice.INV_NO, invoice.INV_DATE, invoice.INV_TIME, invoice.CUST_NO, "
                       "invoice.CUST_DISC, invoice.SALE_NO, invoice.SALE_NAME",
                       " AND invoice.SALE_NO = ?3", kSalesperson, false);
}

void BM_Engine_LineListSalesperson(benchmark::State& state) {
  sdb::TSDBQuery& query = OurSide().Query();
  const LineTotals expected = TheirSalespersonList();
  for (auto _ : state) {
    sdb::app::TSaleLinesModel model;
    model.Run(query, QString::fromLatin1(kMonthFrom), QString::fromLatin1(kMonthTo),
              sdb::app::TSaleLineFilter::kSalesperson, QString::fromLatin1(kSalesperson));
    LineTotals totals;
    totals.rows = query.RecordCount();
    totals.net = model.Net();
    totals.vat = model.Vat();
    query.Close();
    Check(state, totals.Same(expected) && expected.rows > 0, "salesperson's lines differ");
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_Sqlite_LineListSalesperson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirSalespersonList());
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// The stock card of the busy product over the year.

struct Card {
  int64_t rows = 0, bf = 0, closing = 0;
  bool Same(const Card& o) const { return rows == o.rows && bf == o.bf && closing == o.closing; }
};

// The movements of both sides, as the model's union states them; `period` false: before it.
std::string TheirMovements(bool period) {
  std::string sql;
  for (const char* pair : {"order0 LEFT OUTER JOIN order1 ON order0.INV_NO = order1.INV_NO",
                           "invoice LEFT OUTER JOIN invoice1 ON invoice.INV_NO = invoice1.INV_NO"}) {
    const bool buy = std::strncmp(pair, "order0", 6) == 0;
    const char* head = buy ? "order0" : "invoice";
    if (!sql.empty()) sql += " UNION ";
    sql += std::string("SELECT AUTO, ") + head + ".INV_NO, INV_DATE, DUE_DATE, " + head +
           ".CUST_NO, CUST_NAME, SUM_TOTAL, FG_OK, " + Key("DUE_DATE") +
           " AS FDUE_DATE, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, PRICE FROM " + pair +
           " WHERE PRO_NO = " + (buy ? "?2" : "?1") + " AND (" + Key("INV_DATE") +
           (period ? (buy ? " BETWEEN ?3 AND ?5)" : " BETWEEN ?3 AND ?4)") : " < ?3)");
  }
  return sql + (period ? "" : " ORDER BY PRO_NO");
}

int64_t CountOf(double value) {
  TFixed4Sum one;
  one.Add(value);
  return one.Count();
}

Card TheirStockCard() {
  sqlite3* db = TheirSide();
  const std::string begin = KeyOf(kYearFrom), end = KeyOf(kYearTo);
  Card card;
  int64_t in = 0, out = 0;
  auto bind = [&](sqlite3_stmt* s, bool period) {
    sqlite3_bind_text(s, 1, kBusyProduct, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, kBusyProduct, -1, SQLITE_STATIC);
    bench::SqliteBindText(s, 3, begin);
    if (period) {
      bench::SqliteBindText(s, 4, end);
      bench::SqliteBindText(s, 5, end);
    }
  };
  auto count = [&](sqlite3_stmt* s, int64_t& in_sum, int64_t& out_sum) {
    const char* no = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const char digit = no != nullptr && std::strlen(no) > 4 ? no[4] : ' ';
    const int64_t qty = CountOf(sqlite3_column_double(s, 11));
    if (digit == '3' || digit == '4') in_sum += qty;
    if (digit == '1' || digit == '2') out_sum += qty;
  };
  sqlite3_stmt* before = SqlitePrepare(db, TheirMovements(false).c_str());
  bind(before, false);
  while (sqlite3_step(before) == SQLITE_ROW) count(before, in, out);
  sqlite3_finalize(before);
  card.bf = in - out;
  // The period's movements into a working table, listed by date key and insertion.
  SqliteExec(db, "DROP TABLE IF EXISTS temp.card; CREATE TEMP TABLE card(AUTO INTEGER PRIMARY "
                 "KEY, INV_NO, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, SUM_TOTAL, FG_OK, "
                 "PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, PRICE, DATE_KEY)");
  sqlite3_stmt* period = SqlitePrepare(db, TheirMovements(true).c_str());
  sqlite3_stmt* insert = SqlitePrepare(
      db, "INSERT INTO card(INV_NO, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, SUM_TOTAL, FG_OK, "
          "PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, PRICE, DATE_KEY) "
          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
  bind(period, true);
  int64_t period_in = 0, period_out = 0;
  while (sqlite3_step(period) == SQLITE_ROW) {
    count(period, period_in, period_out);
    ++card.rows;
    const char* date = reinterpret_cast<const char*>(sqlite3_column_text(period, 2));
    const std::string key = KeyOf(date);
    const int from_columns[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
    for (int i = 0; i < 12; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(period, from_columns[i]));
    bench::SqliteBindText(insert, 13, key);
    bench::SqliteStepDone(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(period);
  sqlite3_stmt* listing = SqlitePrepare(db, "SELECT * FROM card ORDER BY DATE_KEY, AUTO");
  int64_t running = card.bf;
  while (sqlite3_step(listing) == SQLITE_ROW) {
    const char* no = reinterpret_cast<const char*>(sqlite3_column_text(listing, 1));
    const int64_t qty = CountOf(sqlite3_column_double(listing, 10));
    running += no[4] == '3' || no[4] == '4' ? qty : -qty;
  }
  benchmark::DoNotOptimize(running);
  sqlite3_finalize(listing);
  card.closing = card.bf + period_in - period_out;
  return card;
}

void BM_Engine_StockCard(benchmark::State& state) {
  Ours& ours = OurSide();
  sdb::app::TStockCardModel model(ours.owner, "reports");
  model.SetPack("1");
  const Card expected = TheirStockCard();
  for (auto _ : state) {
    model.Run(QString::fromLatin1(kBusyProduct), QString::fromLatin1(kYearFrom),
              QString::fromLatin1(kYearTo));
    const Card card{model.PeriodRows(), model.BroughtForward().Count(), model.Closing().Count()};
    Check(state, card.Same(expected) && expected.rows > 1000, "stock card differs");
  }
  model.Close();
  state.SetItemsProcessed(state.iterations());
}
void BM_Sqlite_StockCard(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirStockCard());
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// Best sellers by amount.

struct Ranked {
  int64_t rows = 0, total = 0;
  std::string first;
  bool Same(const Ranked& o) const { return rows == o.rows && total == o.total && first == o.first; }
};

Ranked TheirBestSale() {
  sqlite3_stmt* s = SqlitePrepare(
      TheirSide(), "SELECT PRO_NO, PRO_NAME, COUNT(PRO_NO) AS C_PRO_NO, SUM(TOTAL) AS S_PRICE, "
                   "SUM(PRO_QTY) AS S_QTY FROM invoice1 GROUP BY PRO_NO, PRO_NAME ORDER BY 4 DESC");
  Ranked ranked;
  TFixed4Sum total;
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (ranked.rows++ == 0) ranked.first = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    total.Add(sqlite3_column_double(s, 3));
  }
  sqlite3_finalize(s);
  ranked.total = total.Count();
  return ranked;
}

void BM_Engine_BestSale(benchmark::State& state) {
  sdb::TSDBQuery& query = OurSide().Query();
  const Ranked expected = TheirBestSale();
  sdb::app::TBestSaleModel model(sdb::app::TBestSide::kSale);
  for (auto _ : state) {
    model.Run(query, 1);
    const Ranked ranked{query.RecordCount(), model.Total().Count(),
                        query.FieldByName("pro_no").AsString()};
    query.Close();
    Check(state, ranked.Same(expected) && expected.rows > 0, "best sellers differ");
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_Sqlite_BestSale(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirBestSale());
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// The cost analysis: two line tables summed per product, then the product list by code.

struct Budget {
  int64_t rows = 0, cost = 0, sales = 0;
  bool Same(const Budget& o) const { return rows == o.rows && cost == o.cost && sales == o.sales; }
};

Budget TheirCostAnalysis() {
  sqlite3* db = TheirSide();
  struct Sums {
    TFixed4Sum qty, total;
  };
  auto sum_lines = [&](const char* table, int stock_code) {
    std::unordered_map<std::string, Sums> sums;
    sqlite3_stmt* s = SqlitePrepare(db, (std::string("SELECT PRO_NO, PRO_QTY, TOTAL FROM ") +
                                         table + " WHERE STK_POST = " +
                                         std::to_string(stock_code))
                                            .c_str());
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (sqlite3_column_type(s, 0) == SQLITE_NULL) continue;
      Sums& one = sums[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))];
      one.qty.Add(sqlite3_column_double(s, 1));
      one.total.Add(sqlite3_column_double(s, 2));
    }
    sqlite3_finalize(s);
    return sums;
  };
  const auto bought = sum_lines("order1", 2);
  const auto sold = sum_lines("invoice1", 1);
  sqlite3_stmt* s = SqlitePrepare(db, "SELECT PRO_NO, PRO_NAME FROM product ORDER BY PRO_NO");
  Budget budget;
  TFixed4Sum cost, sales;
  std::vector<std::pair<std::string, std::string>> rows;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string code = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    rows.emplace_back(code, reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    if (auto it = bought.find(code); it != bought.end()) cost.AddCount(it->second.total.Count());
    if (auto it = sold.find(code); it != sold.end()) sales.AddCount(it->second.total.Count());
  }
  sqlite3_finalize(s);
  budget.rows = static_cast<int64_t>(rows.size());
  budget.cost = cost.Count();
  budget.sales = sales.Count();
  return budget;
}

void BM_Engine_CostAnalysis(benchmark::State& state) {
  sdb::TSDBQuery& query = OurSide().Query();
  const Budget expected = TheirCostAnalysis();
  sdb::app::TProductBudgetModel model;
  for (auto _ : state) {
    model.Run(query, sdb::app::TBudgetOrder::kByCode);
    const Budget budget{static_cast<int64_t>(model.Rows().size()), model.TotalCost().Count(),
                        model.TotalSales().Count()};
    query.Close();
    Check(state, budget.Same(expected) && expected.sales > 0, "cost analysis differs");
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_Sqlite_CostAnalysis(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TheirCostAnalysis());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Engine_LineListMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LineListMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LineListYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LineListYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_LineListSalesperson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_LineListSalesperson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_StockCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_StockCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_BestSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_BestSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_CostAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_CostAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  return bench::RunWithRatios(argc, argv);
}
