// The program's own windows at the clerk's pace: their Qt-free models run as the windows run
// them, on a data folder the data-file creator made, filled with one year and with four years
// of a club's trading, beside SQLite running the same statements on the same rows.
//
// The files (made once into the benchmarks' folder, SDB_BENCH_DIR, and used again by later
// runs; SDB_WINDOWS_BENCH_SCALE=n divides every count by n for a quick run):
//   20 000 products with Thai names of a shop's length (a kind, a brand, a variant and a size:
//   30 to 50 bytes, thousands alike in their first twenty), 5 000 members, and per year 25 000
//   sales notes of ten lines each (dated in order over the Buddhist-era years 2567 back, each
//   note's header, carrying its lines' sums, followed by its lines as the sales window writes
//   them; one line in fifty is the busiest product P000007) and 1 250 purchase notes of ten
//   lines.  Four years: 100 000 notes, 1 000 000 sale lines.  SQLite's file holds the same rows
//   in tables of the program's columns and indexes.
// Ours is opened as a window opens its database (several users) while two other processes hold
// the file open: one only holds it, the other commits a change when asked.
//
// Sides: BM_Engine_* (ours), BM_SqliteTuned_* (a 64 MB cache, temporary tables and sorts in
// memory) and BM_Sqlite_* (SQLite's defaults), both journal DELETE and synchronous FULL.
// Cases (argument: years of data), each BM_<side>_<case>_<run>:
//   BestSellers     TBestSaleModel by amount: every line grouped by product code and name
//   ProductList     TProductListModel as the list opens: the two grouped stock sums over every
//                   line ever, the products by code
//   CostAnalysis    TProductBudgetModel by code: both line tables summed per product
//   LineListYear / LineListMonth   TBuySaleLodModel over the last year's / its last month's
//                   flat-rate sales: lines joined to headers by the period key of the date
//                   text, then the headers' discounts
//   SalesTax / PurchaseTax   TTaxReportModel over the last month's value-added-tax documents
//   StockCardOpen   the stock card window's opening: its list of every code on a line (the
//                   distinct codes of both line tables) and its settings
//   StockCardTypical / StockCardBusiest   TStockCardModel over the last year of a product with
//                   about 12 lines a year / of the busiest product
//   PeriodClose     the program's close (TPeriodClose) on a fresh copy of the file (the copy
//                   not timed), the same statements in one SQLite transaction; first runs only
// Runs:
//   First    a window opened in a process of its own (this program started again with
//            --first-run for each sample): nothing ran before it in the process, the file was
//            just opened; the time runs from the window's opening to its answer
//   Later    a later run of a window left open (its connection and caches warm)
//   Changed  a later run after another process committed a change to the file (its caches no
//            longer hold): for ours the writing workstation, for SQLite a second connection
// Every sample is timed on its own (wall time) and checks its answer against SQLite's.  The
// counter private_MB is the peak private resident memory (anonymous pages, sampled every 3 ms)
// of untimed runs in a process of their own: a first run, or (for later runs) a window left
// open and run four times.  After the console report a table gives per case, size and
// run the medians of the three sides, ours over each SQLite, and marks the cases over 1 s or
// over 2.0 times the tuned SQLite (the close: 1.5).
//
// The machine may be busy: take medians of interleaved repetitions:
//   club_windows_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// Only one year: --benchmark_filter='/1/'; one case: --benchmark_filter=CostAnalysis.
// SDB_BENCH_NO_MAP=1 has ours read the file's pages with reads instead of from its mapping
// (where first touching a mapped page is what costs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/documents/core/document_totals.h"
#include "app/masterdata/find_product_model.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/reports/best_sale_model.h"
#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/product_budget_model.h"
#include "app/reports/report_rules.h"
#include "app/reports/sales_tax_model.h"
#include "app/reports/stock_card_model.h"
#include "app/shell/app_tables.h"
#include "app/shell/data_file_creator.h"
#include "app/shell/period_close/period_close.h"
#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"
#include "engine/storage/disk/database_file.h"
#include "engine/storage/pages/page_manager.h"
#include "shared_file_holder.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteExec;
using bench::SqlitePrepare;
using sdb::app::TFixed4Sum;

int Scale() {
  const char* set = std::getenv("SDB_WINDOWS_BENCH_SCALE");
  const int scale = set != nullptr ? std::atoi(set) : 1;
  return scale > 0 ? scale : 1;
}
int Products() { return 20000 / Scale(); }
int Members() { return 5000 / Scale(); }
int NotesPerYear() { return 25000 / Scale(); }
int BuyNotesPerYear() { return std::max(1, 1250 / Scale()); }
constexpr int kLinesPerNote = 10;
constexpr int kLastYear = 2567;
const char* const kBusiestProduct = "P000007";
std::string TypicalProduct() { return Code("P", Products() / 2 + 1, 6); }
const char* const kYearFrom = "01/01/2567";
const char* const kYearTo = "31/12/2567";
const char* const kMonthFrom = "01/12/2567";  // the month's line list
const char* const kMonthTo = "31/12/2567";
const char* const kTaxMonth = "12";  // the tax reports' month and year, as typed in their boxes
const char* const kTaxYear = "2567";

// ---------------------------------------------------------------------------------------------
// The rows, the same for both files.

struct Value {
  const char* column;
  std::string text;  // when `is_text`
  double number = 0;
  bool is_text = true;
};
Value T(const char* column, std::string text) { return {column, std::move(text), 0, true}; }
Value N(const char* column, double number) { return {column, {}, number, false}; }

// Day `n` (0..359) of `year` as "dd/mm/yyyy": twelve months of thirty days, spread over 1..28.
std::string DateOf(int n, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", 1 + (n % 30) * 28 / 30, 1 + n / 30, year);
  return text;
}

std::string Cp874(const char* utf8) { return sdb::app::ToCp874(QString::fromUtf8(utf8)); }

// A shop's product name: kind, brand, variant and size, at most the column's 50 bytes.
std::string ProductName(int p) {
  static const char* const kinds[] = {
      "น้ำยาล้างจาน", "ผงซักฟอก",   "น้ำดื่มบรรจุขวด", "นมสดพาสเจอร์ไรส์", "ข้าวหอมมะลิ",
      "น้ำมันพืช",     "สบู่เหลว",    "ยาสีฟัน",        "แชมพูสระผม",       "กาแฟสำเร็จรูป",
      "บะหมี่กึ่งสำเร็จรูป", "ซอสปรุงรส", "น้ำปลาแท้",  "ขนมปังแผ่น",       "กระดาษทิชชู"};
  static const char* const brands[] = {"ตราช้าง",  "ตรานกแก้ว", "ตราดอกบัว", "ตรามังกรทอง",
                                       "ตราเสือ",  "ตราม้าบิน", "ตราปลาทอง", "ตรากุหลาบ"};
  static const char* const variants[] = {"สูตรเข้มข้น", "กลิ่นมะลิ",   "รสต้มยำ", "ชนิดเติม",
                                         "แพ็คประหยัด", "ขนาดพิเศษ", "สีฟ้า",   "ออริจินัล"};
  static const char* const units[] = {"มล.", "กรัม", "กก.", "ลิตร", "ชิ้น"};
  const int kind = p % 15, brand = p / 15 % 8, variant = p / 120 % 8;
  std::string name = Cp874(kinds[kind]) + " " + Cp874(brands[brand]) + " " +
                     Cp874(variants[variant]) + " " + std::to_string(50 + p / 960 * 25) + " " +
                     Cp874(units[p % 5]);
  if (name.size() > 50) name.resize(50);
  return name;
}

// Sale note `n`: one in four of the value-added-tax kind ("2"), the others flat-rate ("1").
std::string SaleNo(int n) { return Code(n % 4 == 0 ? "SALN2" : "SALN1", n, 6); }
// Purchase note `n`: value-added-tax ("4") and flat-rate ("3") by turns.
std::string BuyNo(int n) { return Code(n % 2 == 0 ? "BUYN3" : "BUYN4", n, 6); }

// Calls row(table, values) for every row of `years` years, in the order the program writes.
template <typename Row>
void ForEachRow(int years, const Row& row) {
  std::mt19937 random(2567);
  const std::string unit = Cp874("ชิ้น");
  std::vector<std::string> names;
  for (int p = 0; p < Products(); ++p) {
    names.push_back(ProductName(p));
    row("product", {T("PRO_NO", Code("P", p, 6)), T("PRO_NAME", names.back()),
                    T("PRO_UNIT", unit), N("PRO_TOTAL", p % 10), N("PRO_BPRICE", 10.25 + p % 100),
                    N("TAX_RATE", p % 3 == 0 ? 0 : 7), T("CUT_STOCK", "1")});
  }
  for (int m = 0; m < Members(); ++m)
    row("customer", {T("CUST_NO", Code("M", m, 5)), T("CUST_NAME", Cp874("คุณสมาชิก ") +
                                                                        std::to_string(m))});
  // A note's lines, made before its header so that the header carries their sums (the tax
  // reports list the headers' TOTAL and TAX), then written after it as the window writes them.
  struct Lines {
    std::vector<std::vector<Value>> rows;
    int64_t price_satang = 0, tax_satang = 0;
    double Price() const { return static_cast<double>(price_satang) / 100; }
    double Tax() const { return static_cast<double>(tax_satang) / 100; }
  };
  auto make_lines = [&](const std::string& inv_no, auto stk_post) {
    Lines lines;
    for (int l = 0; l < kLinesPerNote; ++l) {
      const int product = random() % 50 == 0 ? 7 : static_cast<int>(random() % Products());
      const double qty = 1 + random() % 10;
      const double unit_price = static_cast<double>(500 + random() % 30000) / 100;
      const double price = qty * unit_price;
      const double tax = std::round(price * 7) / 100;
      lines.price_satang += std::llround(price * 100);
      lines.tax_satang += std::llround(tax * 100);
      lines.rows.push_back({T("INV_NO", inv_no), T("CUST_NO", "M00001"),
                            T("PRO_NO", Code("P", product, 6)), T("PRO_NAME", names[product]),
                            N("PRO_QTY", qty), T("PRO_UNIT", unit), N("UNIT_PRICE", unit_price),
                            N("DISCOUNT", 0), N("PRICE", price), N("TAX", tax),
                            N("TOTAL", price + tax), N("STK_POST", stk_post())});
    }
    return lines;
  };
  int note = 0, buy_note = 0;
  for (int y = 0; y < years; ++y) {
    const int year = kLastYear - years + 1 + y;
    for (int h = 0; h < NotesPerYear(); ++h, ++note) {
      const std::string inv_no = SaleNo(note);
      const std::string date = DateOf(h * 360 / NotesPerYear(), year);
      // One line in a hundred moves no stock.
      const Lines lines = make_lines(inv_no, [&] { return random() % 100 == 0 ? 0.0 : 1.0; });
      row("invoice", {T("INV_NO", inv_no), T("INV_DATE", date), T("DUE_DATE", date),
                      T("INV_TIME", Code("", 80000 + h % 1000 * 10, 6)),
                      T("CUST_NO", Code("M", note % Members(), 5)), T("CUST_NAME", "Member"),
                      T("SALE_NO", Code("S", note % 20, 4)), T("SALE_NAME", "Staff"),
                      N("CUST_DISC", 0), N("DISCOUNT", (note % 7) * 0.25), N("FG_OK", 1),
                      N("TOTAL", lines.Price()), N("TAX", lines.Tax()), N("SUM_TOTAL", 100)});
      for (const std::vector<Value>& values : lines.rows) row("invoice1", values);
    }
    for (int h = 0; h < BuyNotesPerYear(); ++h, ++buy_note) {
      const std::string inv_no = BuyNo(buy_note);
      const std::string date = DateOf(h * 360 / BuyNotesPerYear(), year);
      const Lines lines = make_lines(inv_no, [] { return 2.0; });
      row("order0",
          {T("INV_NO", inv_no), T("INV_DATE", date), T("DUE_DATE", date), T("CUST_NO", "V0001"),
           T("CUST_NAME", "Vendor"), N("CUST_DISC", 0), N("DISCOUNT", 0), N("FG_OK", 1),
           N("TOTAL", lines.Price()), N("TAX", lines.Tax()), N("SUM_TOTAL", 100)});
      for (const std::vector<Value>& values : lines.rows) row("order1", values);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The files.

std::string Folder(int years) {
  return bench::BenchFile("windows_" + std::to_string(years) + "y_" + std::to_string(Scale()));
}
std::string OursPath(int years) { return Folder(years) + "/data.sdb"; }
std::string TheirsPath(int years) { return Folder(years) + "/club.db"; }
std::string Done(const std::string& path) { return path + ".done"; }

void MakeOurs(int years) {
  std::filesystem::remove_all(Folder(years));
  if (!sdb::app::CreateDataFolder(Folder(years))) std::abort();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("fill");
  db.SetDatabaseFileName(OursPath(years));
  db.SilentMode = true;
  db.Open();
  db.StartTransaction();
  std::map<std::string, sdb::TSDBTable*> tables;
  int64_t rows = 0;
  ForEachRow(years, [&](const char* name, const std::vector<Value>& values) {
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
    if (++rows % 50000 == 0) {
      db.Commit(false);
      db.StartTransaction();
    }
  });
  db.Commit(true);
  owner.FreeComponents();
}

// SQLite's tables: the program's columns and indexes (AUTO as the row id).
std::string SqliteSchema() {
  std::string sql;
  for (const char* name : {"product", "customer", "invoice", "invoice1", "order0", "order1"}) {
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

void MakeTheirs(int years) {
  const std::string path = TheirsPath(years);
  for (const char* end : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + end);
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  bench::SqliteDb db(raw);
  SqliteExec(raw, "PRAGMA journal_mode=DELETE");
  SqliteExec(raw, SqliteSchema().c_str());
  SqliteExec(raw, "BEGIN");
  std::map<std::string, sqlite3_stmt*> inserts;  // by table and first column
  ForEachRow(years, [&](const char* name, const std::vector<Value>& values) {
    sqlite3_stmt*& insert = inserts[name];
    if (insert == nullptr) {
      std::string sql = std::string("INSERT INTO ") + name + "(";
      std::string marks;
      for (const Value& v : values) {
        sql += std::string(marks.empty() ? "" : ",") + v.column;
        marks += marks.empty() ? "?" : ",?";
      }
      insert = SqlitePrepare(raw, (sql + ") VALUES(" + marks + ")").c_str());
    }
    int column = 1;
    for (const Value& v : values) {
      if (v.is_text)
        bench::SqliteBindText(insert, column++, v.text);
      else
        sqlite3_bind_double(insert, column++, v.number);
    }
    bench::SqliteStepDone(insert);
  });
  for (auto& [name, insert] : inserts) sqlite3_finalize(insert);
  SqliteExec(raw, "COMMIT; ANALYZE");
}

sdb::TSDBDataAccess& Access() {
  static auto* access = [] {
    sdb::InstallSQLEngine();
    return new sdb::TSDBDataAccess();
  }();
  return *access;
}

// SQLite's file as a user would open it: journal DELETE and synchronous FULL (as durable as
// ours), with SQLite's defaults (a 2 MB cache, sorts in temporary files) or tuned as one would
// tune it for a file of this size (a 64 MB cache, temporary tables and sorts in memory).
sqlite3* OpenTheirs(const std::string& path, bool tuned) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  SqliteExec(raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  if (tuned) SqliteExec(raw, "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY");
  return raw;
}

// A window's database component on the club's file, connected for several users.
// Its queries and models live as long as the window, as a window's do.
struct Window {
  explicit Window(int years) : alias(sdb::app::InstanceAlias("DBWin")) {
    bench::OpenShared(owner.Create<sdb::TSDBDatabase>(), alias.c_str(), OursPath(years));
  }
  ~Window() {
    product_list.reset();
    if (stock_open != nullptr) stock_open->Close();
    stock_open.reset();
    // As the stock card window does when it closes: its memory table would otherwise stay in
    // the process, a quarter megabyte a window, and swell every later case's private memory.
    if (stock_card != nullptr) stock_card->Close();
    stock_card.reset();
    owner.FreeComponents();
  }
  // The window's query number `n`.
  sdb::TSDBQuery& Query(int n = 0) {
    sdb::TSDBQuery*& query = queries[n];
    if (query == nullptr) {
      query = &owner.Create<sdb::TSDBQuery>();
      query->SetDatabaseName(alias);
    }
    return *query;
  }
  sdb::TSDBComponentOwner owner;
  std::string alias;
  std::map<int, sdb::TSDBQuery*> queries;
  std::unique_ptr<sdb::app::TProductListModel> product_list;
  std::unique_ptr<sdb::app::TStockCardModel> stock_card;
  std::unique_ptr<sdb::app::TStockCardModel> stock_open;  // the opening's, of a second window
};

// ---------------------------------------------------------------------------------------------
// Helpers of SQLite's side.

std::string Key(const char* column) {
  return std::string("(substr(") + column + ",7,4)||substr(" + column + ",4,2)||substr(" +
         column + ",1,2))";
}
std::string KeyOf(const char* date) {
  return sdb::app::ToCp874(sdb::app::PeriodKey(QString::fromLatin1(date)));
}
int ColumnOf(sqlite3_stmt* statement, const char* name, int from = 0) {
  for (int c = from; c < sqlite3_column_count(statement); ++c)
    if (std::strcmp(sqlite3_column_name(statement, c), name) == 0) return c;
  std::abort();
}
std::string TextAt(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
}
int64_t CountOf(double value) {
  TFixed4Sum one;
  one.Add(value);
  return one.Count();
}
std::string Answer(std::initializer_list<int64_t> numbers, const std::string& text = {}) {
  std::string answer;
  for (int64_t n : numbers) answer += std::to_string(n) + ";";
  return answer + text;
}

// ---------------------------------------------------------------------------------------------
// The cases: each side's run answers a text that must agree.

// Best sellers by amount.
std::string OurBestSellers(Window& window) {
  sdb::TSDBQuery& query = window.Query();
  sdb::app::TBestSaleModel model(sdb::app::TBestSide::kSale);
  model.Run(query, 1);
  const std::string answer =
      Answer({static_cast<int64_t>(query.RecordCount()), model.Total().Count()}, query.FieldByName("pro_no").AsString());
  query.Close();
  return answer;
}
std::string TheirBestSellers(sqlite3* db) {
  sqlite3_stmt* s = SqlitePrepare(
      db, "SELECT PRO_NO, PRO_NAME, COUNT(PRO_NO) AS C_PRO_NO, SUM(TOTAL) AS S_PRICE, "
          "SUM(PRO_QTY) AS S_QTY FROM invoice1 GROUP BY PRO_NO, PRO_NAME ORDER BY 4 DESC");
  int64_t rows = 0;
  std::string first;
  TFixed4Sum total;
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (rows++ == 0) first = TextAt(s, 0);
    total.Add(sqlite3_column_double(s, 3));
  }
  sqlite3_finalize(s);
  return Answer({rows, total.Count()}, first);
}

// The product list as it opens: the grouped stock sums, then the products by code.
std::string OurProductList(Window& window) {
  if (window.product_list == nullptr)
    window.product_list = std::make_unique<sdb::app::TProductListModel>(
        window.owner, window.alias, sdb::app::TProductListModel::TStyle::kList);
  sdb::app::TProductListModel& model = *window.product_list;
  model.ReadSums();
  model.OpenAll(sdb::app::TProductListModel::TSort::kCode);
  const std::string first = model.Text("PRO_NO");
  const int64_t stock = CountOf(model.StockOnHand());
  return Answer({stock}, first);
}
std::string TheirProductList(sqlite3* db) {
  std::map<std::string, double> bought, sold;
  for (auto [sql, sums] :
       {std::pair{" select Pro_No , sum(Pro_Qty) as s_qty from Order1 where stk_post = 2.00 "
                  "group by pro_no ",
                  &bought},
        std::pair{" select Pro_No , sum(Pro_Qty) as s_qty from invoice1 where stk_post = 1.00 "
                  "group by pro_no ",
                  &sold}}) {
    sqlite3_stmt* s = SqlitePrepare(db, sql);
    while (sqlite3_step(s) == SQLITE_ROW) sums->emplace(TextAt(s, 0), sqlite3_column_double(s, 1));
    sqlite3_finalize(s);
  }
  sqlite3_stmt* s = SqlitePrepare(db, " select * from Product order by pro_No ");
  const int code = ColumnOf(s, "PRO_NO"), total = ColumnOf(s, "PRO_TOTAL");
  std::string first;
  double stock = 0;
  if (sqlite3_step(s) == SQLITE_ROW) {
    first = TextAt(s, code);
    stock = sqlite3_column_double(s, total) + bought[first] - sold[first];
  }
  sqlite3_finalize(s);
  return Answer({CountOf(stock)}, first);
}

// The cost analysis by code.
std::string OurCostAnalysis(Window& window) {
  sdb::TSDBQuery& query = window.Query();
  sdb::app::TProductBudgetModel model;
  model.Run(query, sdb::app::TBudgetOrder::kByCode);
  const std::string answer = Answer({static_cast<int64_t>(model.Rows().size()),
                                     model.TotalCost().Count(), model.TotalSales().Count()});
  query.Close();
  return answer;
}
std::string TheirCostAnalysis(sqlite3* db) {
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
      Sums& one = sums[TextAt(s, 0)];
      one.qty.Add(sqlite3_column_double(s, 1));
      one.total.Add(sqlite3_column_double(s, 2));
    }
    sqlite3_finalize(s);
    return sums;
  };
  const auto bought = sum_lines("order1", 2);
  const auto sold = sum_lines("invoice1", 1);
  sqlite3_stmt* s = SqlitePrepare(db, "SELECT PRO_NO, PRO_NAME FROM product ORDER BY PRO_NO");
  int64_t rows = 0;
  TFixed4Sum cost, sales;
  std::vector<std::pair<std::string, std::string>> kept;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string code = TextAt(s, 0);
    kept.emplace_back(code, TextAt(s, 1));
    ++rows;
    if (auto it = bought.find(code); it != bought.end()) cost.AddCount(it->second.total.Count());
    if (auto it = sold.find(code); it != sold.end()) sales.AddCount(it->second.total.Count());
  }
  sqlite3_finalize(s);
  return Answer({rows, cost.Count(), sales.Count()});
}

// The flat-rate sale lines of a period with the headers' discounts.
std::string OurLineList(Window& window, const char* from, const char* to) {
  sdb::TSDBQuery& lines = window.Query();
  sdb::TSDBQuery& discounts = window.Query(1);
  sdb::app::TBuySaleLodModel model(sdb::app::TLineSide::kSales);
  model.Run(lines, discounts, QString::fromLatin1(from), QString::fromLatin1(to), 0);
  const std::string answer = Answer({static_cast<int64_t>(lines.RecordCount()), model.Net().Count(),
                                     model.Vat().Count(), model.Discount().Count()});
  lines.Close();
  return answer;
}
std::string TheirLineList(sqlite3* db, const char* from, const char* to) {
  sqlite3_stmt* lines = SqlitePrepare(
      db, ("SELECT invoice.INV_NO, invoice.INV_DATE, invoice.CUST_NO, invoice.CUST_DISC, "
           "invoice1.* FROM invoice, invoice1 WHERE invoice.INV_NO = invoice1.INV_NO AND " +
           Key("invoice.INV_DATE") + " BETWEEN ?1 AND ?2 AND substr(invoice.INV_NO,5,1)='1'")
              .c_str());
  const std::string begin = KeyOf(from), end = KeyOf(to);
  bench::SqliteBindText(lines, 1, begin);
  bench::SqliteBindText(lines, 2, end);
  const int first = 4;
  const int unit_price = ColumnOf(lines, "UNIT_PRICE", first),
            qty = ColumnOf(lines, "PRO_QTY", first), price = ColumnOf(lines, "PRICE", first),
            tax = ColumnOf(lines, "TAX", first), total = ColumnOf(lines, "TOTAL", first);
  int64_t rows = 0;
  TFixed4Sum net, vat, disc;
  double amount = 0;
  while (sqlite3_step(lines) == SQLITE_ROW) {
    ++rows;
    amount += sqlite3_column_double(lines, unit_price) * sqlite3_column_double(lines, qty) +
              sqlite3_column_double(lines, price);
    net.Add(sqlite3_column_double(lines, total));
    vat.Add(sqlite3_column_double(lines, tax));
  }
  benchmark::DoNotOptimize(amount);
  sqlite3_finalize(lines);
  sqlite3_stmt* d = SqlitePrepare(
      db, ("SELECT DISCOUNT FROM invoice WHERE " + Key("INV_DATE") +
           " BETWEEN ?1 AND ?2 AND substr(INV_NO,5,1)='1'")
              .c_str());
  bench::SqliteBindText(d, 1, begin);
  bench::SqliteBindText(d, 2, end);
  while (sqlite3_step(d) == SQLITE_ROW) disc.Add(sqlite3_column_double(d, 0));
  sqlite3_finalize(d);
  return Answer({rows, net.Count(), vat.Count(), disc.Count()});
}

// The month's value-added-tax documents of one side, as the tax report lists them.
std::string OurTaxReport(Window& window, sdb::app::TTaxSide side) {
  sdb::TSDBQuery& query = window.Query();
  sdb::app::TTaxReportModel model(side);
  model.Run(query, QString::fromLatin1(kTaxMonth), QString::fromLatin1(kTaxYear));
  const std::string answer = Answer(
      {static_cast<int64_t>(query.RecordCount()), model.Total().Count(), model.Tax().Count()},
      query.Eof() ? std::string() : query.FieldByName("Inv_No").AsString());
  query.Close();
  return answer;
}
std::string TheirTaxReport(sqlite3* db, sdb::app::TTaxSide side) {
  const bool sales = side == sdb::app::TTaxSide::kSales;
  sqlite3_stmt* s =
      SqlitePrepare(db, (std::string("SELECT INV_DATE, INV_NO, CUST_NAME, TOTAL, TAX FROM ") +
                         (sales ? "invoice" : "order0") +
                         " WHERE substr(INV_DATE,7,4) = ?1 AND substr(INV_DATE,4,2) = ?2 AND "
                         "substr(INV_NO,5,1) = ?3 ORDER BY INV_NO")
                            .c_str());
  const std::string year = kTaxYear, month = kTaxMonth, digit = sales ? "2" : "4";
  bench::SqliteBindText(s, 1, year);
  bench::SqliteBindText(s, 2, month);
  bench::SqliteBindText(s, 3, digit);
  int64_t rows = 0;
  std::string first;
  TFixed4Sum total, tax;
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (rows++ == 0) first = TextAt(s, 1);
    total.Add(sqlite3_column_double(s, 3));
    tax.Add(sqlite3_column_double(s, 4));
  }
  sqlite3_finalize(s);
  return Answer({rows, total.Count(), tax.Count()}, first);
}

// The stock card window's opening: its settings and its list of every product code on a line.
std::string OurStockCardOpen(Window& window) {
  if (window.stock_open == nullptr)
    window.stock_open = std::make_unique<sdb::app::TStockCardModel>(window.owner, window.alias);
  sdb::app::TStockCardModel& model = *window.stock_open;
  const QStringList codes = model.ProductList();
  model.ReadPack();
  return Answer({static_cast<int64_t>(codes.size()) - 1},
                codes.size() > 1 ? (codes[1] + ";" + codes.back()).toStdString() : "");
}
std::string TheirStockCardOpen(sqlite3* db) {
  sqlite3_stmt* s = SqlitePrepare(db,
                                  "SELECT DISTINCT PRO_NO FROM invoice1 UNION SELECT "
                                  "DISTINCT PRO_NO FROM order1 ORDER BY PRO_NO");
  int64_t rows = 0;
  std::string first, last;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string code = TextAt(s, 0);
    if (code.empty()) continue;
    if (rows++ == 0) first = code;
    last = code;
  }
  sqlite3_finalize(s);
  return Answer({rows}, rows > 0 ? first + ";" + last : "");
}

// The last year's stock card of one product.
std::string OurStockCard(Window& window, const std::string& product) {
  if (window.stock_card == nullptr) {
    window.stock_card = std::make_unique<sdb::app::TStockCardModel>(window.owner, window.alias);
    window.stock_card->SetPack("1");
  }
  sdb::app::TStockCardModel& model = *window.stock_card;
  model.Run(QString::fromLatin1(product.c_str()), QString::fromLatin1(kYearFrom),
            QString::fromLatin1(kYearTo));
  return Answer({static_cast<int64_t>(model.PeriodRows()), model.BroughtForward().Count(),
                 model.Closing().Count()});
}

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

std::string TheirStockCard(sqlite3* db, const std::string& product) {
  const std::string begin = KeyOf(kYearFrom), end = KeyOf(kYearTo);
  int64_t in = 0, out = 0, rows = 0;
  auto bind = [&](sqlite3_stmt* s, bool period) {
    bench::SqliteBindText(s, 1, product);
    bench::SqliteBindText(s, 2, product);
    bench::SqliteBindText(s, 3, begin);
    if (period) {
      bench::SqliteBindText(s, 4, end);
      bench::SqliteBindText(s, 5, end);
    }
  };
  auto count = [&](sqlite3_stmt* s, int64_t& in_sum, int64_t& out_sum) {
    const std::string no = TextAt(s, 1);
    const char digit = no.size() > 4 ? no[4] : ' ';
    const int64_t qty = CountOf(sqlite3_column_double(s, 11));
    if (digit == '3' || digit == '4') in_sum += qty;
    if (digit == '1' || digit == '2') out_sum += qty;
  };
  sqlite3_stmt* before = SqlitePrepare(db, TheirMovements(false).c_str());
  bind(before, false);
  while (sqlite3_step(before) == SQLITE_ROW) count(before, in, out);
  sqlite3_finalize(before);
  const int64_t bf = in - out;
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
    ++rows;
    const std::string key = KeyOf(TextAt(period, 2).c_str());
    const int from_columns[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
    for (int i = 0; i < 12; ++i)
      sqlite3_bind_value(insert, i + 1, sqlite3_column_value(period, from_columns[i]));
    bench::SqliteBindText(insert, 13, key);
    bench::SqliteStepDone(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(period);
  sqlite3_stmt* listing = SqlitePrepare(db, "SELECT * FROM card ORDER BY DATE_KEY, AUTO");
  int64_t running = bf;
  while (sqlite3_step(listing) == SQLITE_ROW) {
    const std::string no = TextAt(listing, 1);
    const int64_t qty = CountOf(sqlite3_column_double(listing, 10));
    running += no[4] == '3' || no[4] == '4' ? qty : -qty;
  }
  benchmark::DoNotOptimize(running);
  sqlite3_finalize(listing);
  return Answer({rows, bf, bf + period_in - period_out});
}

// ---------------------------------------------------------------------------------------------
// The period close, on a copy.

// Copies `from` over `to` and waits until the copy is on the disk: the close's first durable
// commit would otherwise write out the whole copied file inside the timed run, and what it
// left unwritten would be written while the next case runs.
void CopyToDisk(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::perror(to.c_str());
    std::abort();
  }
  ::close(fd);
}

// The opening-stock lines' quantity and count, read on a connection of its own.
std::string OurCarried(const std::string& file) {
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("check");
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  sdb::TSDBQuery& q = owner.Create<sdb::TSDBQuery>();
  q.SetDatabaseName("check");
  q.SetSQL("select sum(pro_qty), count(*) from order1");
  q.Open();
  const std::string answer =
      Answer({CountOf(q.Fields(0).AsFloat()), static_cast<int64_t>(q.Fields(1).AsInteger())});
  q.Close();
  owner.FreeComponents();
  return answer;
}

// The program's close on `file`; false when it fails.
bool OurClose(const std::string& file) {
  sdb::app::TPeriodClose close({file, 5, true});
  if (close.Open() != sdb::app::TPeriodCloseOpen::kOpened) return false;
  const auto result = close.Run({"MOUI", close.ModeDigit(), "1", "0", "31/12/2567"});
  if (result != sdb::app::TPeriodCloseResult::kClosed) {
    std::fprintf(stderr, "close: %s\n", close.LastError().c_str());
    return false;
  }
  close.Close();
  return true;
}

// The close's statements on SQLite, in one transaction.
void TheirClose(sqlite3* db) {
  SqliteExec(db, "BEGIN");
  struct Product {
    std::string pro_no, pro_name, pro_unit, cut_stock;
    double carried, bprice, tax_rate;
  };
  std::vector<Product> products;
  sqlite3_stmt* list = SqlitePrepare(
      db, "SELECT pro_no, pro_name, pro_unit, pro_total, pro_bprice, tax_rate, cut_stock "
          "FROM product ORDER BY pro_no");
  while (sqlite3_step(list) == SQLITE_ROW)
    products.push_back({TextAt(list, 0), TextAt(list, 1), TextAt(list, 2), TextAt(list, 6),
                        sqlite3_column_double(list, 3), sqlite3_column_double(list, 4),
                        sqlite3_column_double(list, 5)});
  sqlite3_finalize(list);
  std::map<std::string, double> movement;
  for (const char* sql :
       {"SELECT PRO_NO, sum(PRO_QTY) FROM order1 WHERE STK_POST = 2.00 GROUP BY PRO_NO",
        "SELECT PRO_NO, -sum(PRO_QTY) FROM invoice1 WHERE STK_POST = 1.00 GROUP BY PRO_NO"}) {
    sqlite3_stmt* sums = SqlitePrepare(db, sql);
    while (sqlite3_step(sums) == SQLITE_ROW)
      movement[TextAt(sums, 0)] += sqlite3_column_double(sums, 1);
    sqlite3_finalize(sums);
  }
  for (Product& p : products) {
    const auto found = movement.find(p.pro_no);
    if (found != movement.end()) p.carried += found->second;
  }
  SqliteExec(db, "DELETE FROM order0; DELETE FROM order1 WHERE AUTO > 0; DELETE FROM invoice; "
                 "DELETE FROM invoice1 WHERE AUTO > 0");
  SqliteExec(db, "INSERT INTO order0 (INV_NO, INV_DATE, INV_TIME, FG_OK, SUM_TOTAL) VALUES "
                 "('MOUI3000001', '31/12/2567', '0', 0, 0)");
  sqlite3_stmt* line = SqlitePrepare(
      db, "INSERT INTO order1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, PRICE, "
          "TAX, TOTAL, STK_POST, DISCOUNT) "
          "VALUES ('MOUI3000001', ?, ?, ?, ?, ?, ?, ?, ?, 2, 0)");
  for (const Product& p : products) {
    const int64_t price = sdb::app::LineAmounts({p.bprice, p.carried, 0, p.tax_rate}).Gross;
    const sdb::app::TOpeningLineTax tax = sdb::app::OpeningLineTax(price, p.tax_rate, "1", "0");
    bench::SqliteBindText(line, 1, p.pro_no);
    bench::SqliteBindText(line, 2, p.pro_name);
    sqlite3_bind_double(line, 3, p.carried);
    bench::SqliteBindText(line, 4, p.pro_unit);
    sqlite3_bind_double(line, 5, p.bprice);
    sqlite3_bind_double(line, 6, sdb::app::SatangToDouble(price));
    sqlite3_bind_double(line, 7, sdb::app::SatangToDouble(tax.Tax));
    sqlite3_bind_double(line, 8, sdb::app::SatangToDouble(tax.Total));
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

std::string TheirCarried(sqlite3* db) {
  sqlite3_stmt* check = SqlitePrepare(db, "SELECT sum(PRO_QTY), count(*) FROM order1");
  sqlite3_step(check);
  const std::string answer =
      Answer({CountOf(sqlite3_column_double(check, 0)), sqlite3_column_int64(check, 1)});
  sqlite3_finalize(check);
  return answer;
}

// ---------------------------------------------------------------------------------------------
// Another workstation's change: a commit that changes columns no case answers with (a sale
// note's salesperson name, its lines' and a purchase note's lines' unit, the busiest product's
// unit), each time to the other of two values, so that every later read must see the change
// (the caches of the file's pages and of the tables no longer hold).

struct Change {
  const char* sql;  // its parameters :v (the new value) and :k (the row's key)
  std::string value, key;
};
std::vector<Change> Changes(int years, bool flip) {
  const std::string unit = flip ? "pcs" : Cp874("ชิ้น");
  const std::string note = SaleNo(NotesPerYear() * (years - 1) + NotesPerYear() / 2);
  const std::string buy = BuyNo(BuyNotesPerYear() * (years - 1) + BuyNotesPerYear() / 2);
  return {{"update invoice set SALE_NAME = :v where INV_NO = :k", flip ? "Staff2" : "Staff", note},
          {"update invoice1 set PRO_UNIT = :v where INV_NO = :k", unit, note},
          {"update order1 set PRO_UNIT = :v where INV_NO = :k", unit, buy},
          {"update product set PRO_UNIT = :v where PRO_NO = :k", unit, kBusiestProduct}};
}

// The body of the writing workstation ("--write-file <path> <years>"): the file open for
// several users; each byte read commits one change (durably), then "k" answers.
int WriteFile(const char* path, int years) {
  Access();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  bench::OpenShared(db, "writer", path);
  sdb::TSDBQuery& query = owner.Create<sdb::TSDBQuery>();
  query.SetDatabaseName("writer");
  bool flip = false;
  char byte;
  while (::read(0, &byte, 1) > 0) {
    flip = !flip;
    db.StartTransaction();
    for (const Change& change : Changes(years, flip)) {
      query.Close();
      query.SetSQL(change.sql);
      query.ParamByName("v").SetAsString(change.value);
      query.ParamByName("k").SetAsString(change.key);
      query.ExecSQL();
    }
    db.Commit(true);
    if (::write(1, "k", 1) != 1) return 1;
  }
  owner.FreeComponents();
  return 0;
}

// A process of this program started with `args`: its standard input and output as pipes.
struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;
};
Child Start(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    std::vector<char*> argv;
    const char* self = std::getenv("SDB_BENCH_SELF");
    if (self == nullptr || *self == '\0') self = "/proc/self/exe";
    argv.push_back(const_cast<char*>(self));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(self, argv.data());
    ::_exit(4);
  }
  ::close(in[0]);
  ::close(out[1]);
  return {pid, in[1], out[0]};
}

// Our file's writing workstation, started once per size and kept to the end.
Child& Writer(int years) {
  static std::map<int, Child> writers;
  auto [it, added] = writers.try_emplace(years);
  if (added) it->second = Start({"--write-file", OursPath(years), std::to_string(years)});
  return it->second;
}

void ChangeOurs(int years) {
  Child& writer = Writer(years);
  char answer = 0;
  if (::write(writer.to, "w", 1) != 1 || ::read(writer.from, &answer, 1) != 1 || answer != 'k') {
    std::fprintf(stderr, "the writing workstation failed\n");
    std::abort();
  }
}

// SQLite's file changed the same way on a connection of its own.
void ChangeTheirs(int years) {
  static std::map<int, std::pair<sqlite3*, bool>> writers;
  auto& [db, flip] = writers[years];
  if (db == nullptr) {
    db = OpenTheirs(TheirsPath(years), false);
    // A reader elsewhere (a first run's process) holds the commit back a moment, not off.
    sqlite3_busy_timeout(db, 60000);
  }
  flip = !flip;
  SqliteExec(db, "BEGIN");
  for (const Change& change : Changes(years, flip)) {
    sqlite3_stmt* s = SqlitePrepare(db, change.sql);
    bench::SqliteBindText(s, sqlite3_bind_parameter_index(s, ":v"), change.value);
    bench::SqliteBindText(s, sqlite3_bind_parameter_index(s, ":k"), change.key);
    bench::SqliteStepDone(s);
    sqlite3_finalize(s);
  }
  SqliteExec(db, "COMMIT");
}

// ---------------------------------------------------------------------------------------------
// Running the cases.

// The process's private resident memory (RssAnon) now, in megabytes.
double PrivateNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024;
  return 0;
}

// The peak of the process's private resident memory while it lives, sampled every 3 ms (only
// on untimed runs: the sampler shares the machine with the run).
class PrivatePeak {
 public:
  PrivatePeak() {
    Sample();
    sampler_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!wake_.wait_for(lock, std::chrono::milliseconds(3), [this] { return done_; })) {
        lock.unlock();
        Sample();
        lock.lock();
      }
    });
  }
  ~PrivatePeak() { Stop(); }
  double Stop() {
    if (sampler_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      sampler_.join();
      Sample();
    }
    return peak_;
  }

 private:
  void Sample() { peak_ = std::max(peak_, PrivateNow()); }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  double peak_ = 0;
  std::thread sampler_;
};

enum class TSide { kOurs, kTuned, kDefault };
enum class TMode { kFirst, kLater, kChanged };
const char* SideName(TSide side) {
  return side == TSide::kOurs ? "Engine" : side == TSide::kTuned ? "SqliteTuned" : "Sqlite";
}
const char* ModeName(TMode mode) {
  return mode == TMode::kFirst ? "First" : mode == TMode::kLater ? "Later" : "Changed";
}

struct Case {
  const char* name;
  std::function<std::string(Window&)> ours;
  std::function<std::string(sqlite3*)> theirs;
};

const std::vector<Case>& Cases() {
  using sdb::app::TTaxSide;
  static const std::vector<Case> cases = {
      {"BestSellers", OurBestSellers, TheirBestSellers},
      {"ProductList", OurProductList, TheirProductList},
      {"CostAnalysis", OurCostAnalysis, TheirCostAnalysis},
      {"LineListYear", [](Window& w) { return OurLineList(w, kYearFrom, kYearTo); },
       [](sqlite3* db) { return TheirLineList(db, kYearFrom, kYearTo); }},
      {"LineListMonth", [](Window& w) { return OurLineList(w, kMonthFrom, kMonthTo); },
       [](sqlite3* db) { return TheirLineList(db, kMonthFrom, kMonthTo); }},
      {"SalesTax", [](Window& w) { return OurTaxReport(w, TTaxSide::kSales); },
       [](sqlite3* db) { return TheirTaxReport(db, TTaxSide::kSales); }},
      {"PurchaseTax", [](Window& w) { return OurTaxReport(w, TTaxSide::kPurchases); },
       [](sqlite3* db) { return TheirTaxReport(db, TTaxSide::kPurchases); }},
      {"StockCardOpen", OurStockCardOpen, TheirStockCardOpen},
      {"StockCardTypical", [](Window& w) { return OurStockCard(w, TypicalProduct()); },
       [](sqlite3* db) { return TheirStockCard(db, TypicalProduct()); }},
      {"StockCardBusiest", [](Window& w) { return OurStockCard(w, kBusiestProduct); },
       [](sqlite3* db) { return TheirStockCard(db, kBusiestProduct); }},
      // The period close: on a fresh copy of the file, a first run only.
      {"PeriodClose", nullptr, nullptr},
  };
  return cases;
}
const Case* FindCase(const std::string& name) {
  for (const Case& c : Cases())
    if (name == c.name) return &c;
  return nullptr;
}
bool IsClose(const Case& c) { return c.ours == nullptr; }

std::string WorkCopy(int years, TSide side) {
  return bench::BenchFile("windows_close_work_" + std::to_string(years) + "_" +
                          (side == TSide::kOurs ? "data.sdb" : "club.db"));
}

// SQLite's answer of a case (the close: its carried stock), once per size.
const std::string& Expected(const Case& c, int years) {
  static std::map<std::pair<std::string, int>, std::string> answers;
  auto [it, added] = answers.try_emplace({c.name, years});
  if (!added) return it->second;
  if (IsClose(c)) {
    const std::string copy = WorkCopy(years, TSide::kDefault);
    CopyToDisk(TheirsPath(years), copy);
    sqlite3* db = OpenTheirs(copy, false);
    TheirClose(db);
    it->second = TheirCarried(db);
    sqlite3_close(db);
  } else {
    sqlite3* db = OpenTheirs(TheirsPath(years), false);
    it->second = c.theirs(db);
    sqlite3_close(db);
  }
  return it->second;
}

// One run of ours: a window already open (`kept`), else a window opened for it (timed with
// it: a window opens its connection) and closed after it.
std::string OursOnce(const Case& c, int years, Window* kept) {
  if (kept != nullptr) return c.ours(*kept);
  Window window(years);
  return c.ours(window);
}

// One run of SQLite's: on the connection left open (`kept`), else on a connection of its own.
std::string TheirsOnce(const Case& c, int years, bool tuned, sqlite3* kept) {
  if (kept != nullptr) return c.theirs(kept);
  sqlite3* db = OpenTheirs(TheirsPath(years), tuned);
  std::string answer = c.theirs(db);
  sqlite3_close(db);
  return answer;
}

// A first run, in this program started for it ("--first-run <side> <case> <years> [<runs>]"):
// nothing of the case ran before in the process.  The time runs from the window's (or the
// connection's) opening to its answer (the close: from its opening to its end, on the work
// copy the parent made).  Writes "<seconds> <private MB> <answer>".  With <runs> the private
// memory is sampled, on untimed runs: a first run (1), or a window (a connection) left open
// and run <runs> times, the peak over them all.
int FirstRun(const std::string& side_name, const std::string& name, int years, int memory_runs) {
  const Case* c = FindCase(name);
  if (c == nullptr) return 2;
  const TSide side = side_name == "Engine"        ? TSide::kOurs
                     : side_name == "SqliteTuned" ? TSide::kTuned
                                                  : TSide::kDefault;
  if (side == TSide::kOurs) Access();
  std::unique_ptr<PrivatePeak> sampled;
  if (memory_runs > 0) sampled = std::make_unique<PrivatePeak>();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string answer;
  if (IsClose(*c)) {
    const std::string work = WorkCopy(years, side);
    if (side == TSide::kOurs) {
      if (!OurClose(work)) return 3;
    } else {
      sqlite3* db = OpenTheirs(work, side == TSide::kTuned);
      TheirClose(db);
      sqlite3_close(db);
    }
  } else if (memory_runs > 1 && side == TSide::kOurs) {
    Window window(years);
    for (int run = 0; run < memory_runs; ++run) answer = c->ours(window);
  } else if (memory_runs > 1) {
    sqlite3* db = OpenTheirs(TheirsPath(years), side == TSide::kTuned);
    for (int run = 0; run < memory_runs; ++run) answer = c->theirs(db);
    sqlite3_close(db);
  } else {
    answer = side == TSide::kOurs ? OursOnce(*c, years, nullptr)
                                  : TheirsOnce(*c, years, side == TSide::kTuned, nullptr);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak = sampled != nullptr ? sampled->Stop() : 0;
  if (IsClose(*c)) {
    if (side == TSide::kOurs) {
      answer = OurCarried(WorkCopy(years, side));
    } else {
      sqlite3* db = OpenTheirs(WorkCopy(years, side), false);
      answer = TheirCarried(db);
      sqlite3_close(db);
    }
  }
  std::printf("%.9f %.1f %s\n", seconds, peak, answer.c_str());
  std::fflush(stdout);
  return 0;
}

struct Sample {
  double seconds = 0, private_mb = 0;
  std::string answer;
};
Sample SpawnFirstRun(TSide side, const Case& c, int years, int memory_runs) {
  if (IsClose(c))
    CopyToDisk(side == TSide::kOurs ? OursPath(years) : TheirsPath(years), WorkCopy(years, side));
  std::vector<std::string> args = {"--first-run", SideName(side), c.name, std::to_string(years)};
  if (memory_runs > 0) args.push_back(std::to_string(memory_runs));
  Child child = Start(args);
  ::close(child.to);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.from, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(child.from);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  Sample sample;
  std::istringstream in(text);
  if (!(in >> sample.seconds >> sample.private_mb) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "first run of %s failed (%d): %s\n", c.name, status, text.c_str());
    sample.answer = "failed";
    return sample;
  }
  in >> sample.answer;
  return sample;
}

// The folder of `years`, made when missing, held open by a second process from then on.
void Prepare(int years) {
  static std::map<int, bool> ready;
  if (ready[years]) return;
  Access();
  if (!std::filesystem::exists(Done(OursPath(years)))) {
    std::fprintf(stderr, "making %s\n", OursPath(years).c_str());
    MakeOurs(years);
    std::ofstream(Done(OursPath(years))) << "made\n";
  }
  if (!std::filesystem::exists(Done(TheirsPath(years)))) {
    std::fprintf(stderr, "making %s\n", TheirsPath(years).c_str());
    MakeTheirs(years);
    std::ofstream(Done(TheirsPath(years))) << "made\n";
  }
  bench::StartHolder(OursPath(years));
  ready[years] = true;
}

// One benchmark: a side, a case, a mode, an argument (years).  Every sample is timed on its own
// (manual time), its answer checked against SQLite's.
void RunCase(benchmark::State& state, TSide side, const Case& c, TMode mode) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string& expected = Expected(c, years);
  if (mode == TMode::kFirst) {
    // The private memory of a first run, on an untimed run of its own.
    const Sample measured = SpawnFirstRun(side, c, years, 1);
    Check(state, measured.answer == expected, "differs from SQLite's answer");
    for (auto _ : state) {
      const Sample sample = SpawnFirstRun(side, c, years, 0);
      Check(state, sample.answer == expected, "differs from SQLite's answer");
      state.SetIterationTime(sample.seconds);
    }
    state.counters["private_MB"] = measured.private_mb;
    state.SetItemsProcessed(state.iterations());
    return;
  }
  std::unique_ptr<Window> window;
  sqlite3* db = nullptr;
  std::function<std::string()> run;
  if (side == TSide::kOurs) {
    window = std::make_unique<Window>(years);
    run = [&] { return c.ours(*window); };
  } else {
    db = OpenTheirs(TheirsPath(years), side == TSide::kTuned);
    run = [&] { return c.theirs(db); };
  }
  // The private memory of a window left open, on untimed runs in a process of their own (this
  // one holds every case's leftovers); then the window's first run here, untimed.
  const Sample measured = SpawnFirstRun(side, c, years, 4);
  Check(state, measured.answer == expected, "differs from SQLite's answer");
  Check(state, run() == expected, "differs from SQLite's answer");
  using Clock = std::chrono::steady_clock;
  uint64_t pages_read = 0;  // whole pages copied from our database file, over the timed runs
  for (auto _ : state) {
    if (mode == TMode::kChanged) {
      if (side == TSide::kOurs)
        ChangeOurs(years);
      else
        ChangeTheirs(years);
    }
    const uint64_t reads_before = sdb::TSDBPageManager::PagesReadInProcess();
    const Clock::time_point start = Clock::now();
    const std::string answer = run();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    pages_read += sdb::TSDBPageManager::PagesReadInProcess() - reads_before;
    Check(state, answer == expected, "differs from SQLite's answer");
  }
  window.reset();
  if (db != nullptr) sqlite3_close(db);
  state.counters["private_MB"] = measured.private_mb;
  if (side == TSide::kOurs)
    state.counters["pages_read"] =
        benchmark::Counter(static_cast<double>(pages_read), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

// After the console report, one table: per case, size and mode, the medians of each side
// (the single run without repetitions), ours over each SQLite, our private memory, and the
// cases over their mark: over 1 s, or over 2.0 times the tuned SQLite (the close 1.5).
class WindowsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
        continue;
      // BM_<side>_<case>_<mode>
      const std::string name = run.run_name.function_name;
      const size_t side_end = name.find('_', 3), mode_at = name.rfind('_');
      if (name.rfind("BM_", 0) != 0 || side_end == std::string::npos || mode_at <= side_end)
        continue;
      const std::string side = name.substr(3, side_end - 3);
      Figures& figures = rows_[{name.substr(side_end + 1, mode_at - side_end - 1),
                                std::stoi(run.run_name.args), name.substr(mode_at + 1)}];
      const double ms = run.GetAdjustedRealTime();
      const auto memory = run.counters.find("private_MB");
      const double mb = memory != run.counters.end() ? memory->second.value : 0;
      if (side == "Engine") {
        figures.ours = ms;
        figures.ours_mb = mb;
      } else if (side == "SqliteTuned") {
        figures.tuned = ms;
        figures.tuned_mb = mb;
      } else if (side == "Sqlite") {
        figures.plain = ms;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-18s %5s %-8s %9s %9s %9s %7s %7s %8s %8s\n", "window", "years", "run",
                "ours ms", "tuned ms", "dflt ms", "/tuned", "/dflt", "ours MB", "tuned MB");
    for (const auto& [key, f] : rows_) {
      const bool close = std::get<0>(key) == "PeriodClose";
      const double over_tuned = f.tuned > 0 ? f.ours / f.tuned : 0;
      const bool over =
          f.ours > 0 && ((!close && f.ours > 1000) || over_tuned > (close ? 1.5 : 2.0));
      char tuned_mb[16] = "-";
      if (f.tuned_mb > 0) std::snprintf(tuned_mb, sizeof tuned_mb, "%.1f", f.tuned_mb);
      std::printf("%-18s %5d %-8s %9.2f %9.2f %9.2f %7.2f %7.2f %8.1f %8s%s\n",
                  std::get<0>(key).c_str(), std::get<1>(key), std::get<2>(key).c_str(), f.ours,
                  f.tuned, f.plain, over_tuned, f.plain > 0 ? f.ours / f.plain : 0, f.ours_mb,
                  tuned_mb, over ? "  over" : "");
    }
    if (failed_) std::printf("\nSome runs failed or answered differently: see above.\n");
  }

 private:
  struct Figures {
    double ours = 0, tuned = 0, plain = 0, ours_mb = 0, tuned_mb = 0;
  };
  // By case, years and mode (First, Later, Changed in that order).
  struct Order {
    static int Rank(const std::string& mode) {
      return mode == "First" ? 0 : mode == "Later" ? 1 : 2;
    }
    bool operator()(const std::tuple<std::string, int, std::string>& a,
                    const std::tuple<std::string, int, std::string>& b) const {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      return Rank(std::get<2>(a)) < Rank(std::get<2>(b));
    }
  };
  std::map<std::tuple<std::string, int, std::string>, Figures, Order> rows_;
  bool failed_ = false;
};

void Register() {
  for (const Case& c : Cases())
    for (TMode mode : {TMode::kFirst, TMode::kLater, TMode::kChanged}) {
      if (IsClose(c) && mode != TMode::kFirst) continue;
      for (TSide side : {TSide::kOurs, TSide::kTuned, TSide::kDefault}) {
        const std::string name =
            std::string("BM_") + SideName(side) + "_" + c.name + "_" + ModeName(mode);
        benchmark::RegisterBenchmark(
            name.c_str(), [&c, side, mode](benchmark::State& s) { RunCase(s, side, c, mode); })
            ->Arg(1)
            ->Arg(4)
            ->Iterations(mode == TMode::kFirst ? 1 : 3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--write-file") == 0)
    return WriteFile(argv[2], std::atoi(argv[3]));
  if (std::getenv("SDB_BENCH_NO_MAP") != nullptr) sdb::TSDBDatabaseFile::SetMappedReads(false);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc >= 5 && std::strcmp(argv[1], "--first-run") == 0)
    return FirstRun(argv[2], argv[3], std::atoi(argv[4]), argc > 5 ? std::atoi(argv[5]) : 0);
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  WindowsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
