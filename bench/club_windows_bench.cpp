// The program's own windows at the clerk's pace: their Qt-free models run as the windows run
// them, on a data folder the data-file creator made, filled with one year and with four years
// of a club's trading, beside SQLite running the same statements on the same rows.
//
// The files (made once into the benchmarks' folder, SDB_BENCH_DIR, and used again by later
// runs; SDB_WINDOWS_BENCH_SCALE=n divides every count by n for a quick run):
//   20 000 products with Thai names of a shop's length (a kind, a brand, a variant and a size:
//   30 to 50 bytes, thousands alike in their first twenty), 5 000 members, and per year 25 000
//   sales notes of ten lines each (dated in order over the Buddhist-era years 2567 back, each
//   note's header followed by its lines as the sales window writes them; one line in fifty is
//   the busiest product P000007) and 1 250 purchase notes of ten lines.  Four years: 100 000
//   notes, 1 000 000 sale lines.  SQLite's file holds the same rows in tables of the program's
//   columns and indexes, journal DELETE and synchronous FULL as ours writes durably.
// Ours is opened as a window opens its database (several users) while a second process holds
// the file open.
//
// Cases (argument: years of data), each BM_Engine_<case> beside BM_Sqlite_<case>:
//   <case>_First   a freshly opened window: a new connection, the model's first run
//   <case>_Later   a later run on a window left open (the connection and its caches warm)
//   BestSellers     TBestSaleModel by amount: every line grouped by product code and name
//   ProductList     TProductListModel as the list opens: the two grouped stock sums over every
//                   line ever, the products by code
//   CostAnalysis    TProductBudgetModel by code: both line tables summed per product
//   LineListYear    TBuySaleLodModel over the last year's sales: lines joined to headers by
//                   the period key of the date text, then the headers' discounts
//   StockCardTypical / StockCardBusiest   TStockCardModel over the last year of a product with
//                   about 12 lines a year / of the busiest product
//   PeriodClose     the program's close (TPeriodClose) on a fresh copy of the file (the copy
//                   not timed), the same statements in one SQLite transaction
// BM_Paired_StockCardTypical_<First|Later> runs the two sides of that case by turns, each run
// timed: its counter ratio is ours over SQLite's on the same moments of the machine.
// Every run checks its answer against SQLite's.  Times are wall time.  The counter peak_MB
// is the process's peak resident memory during one run of ours (pages of the mapped data
// file read included); private_MB the peak of its private memory (anonymous pages, sampled
// every few milliseconds).  Both come from an untimed run of their own before the timed ones.
//
// The machine may be busy: compare the two sides of one run, repetitions interleaved:
//   club_windows_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// Only one year: --benchmark_filter='/1/'.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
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
#include <string>
#include <thread>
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
  auto line = [&](const char* table, const std::string& inv_no, double stk_post) {
    const int product = random() % 50 == 0 ? 7 : static_cast<int>(random() % Products());
    const double qty = 1 + random() % 10;
    const double unit_price = static_cast<double>(500 + random() % 30000) / 100;
    const double price = qty * unit_price;
    const double tax = std::round(price * 7) / 100;
    row(table, {T("INV_NO", inv_no), T("CUST_NO", "M00001"),
                T("PRO_NO", Code("P", product, 6)), T("PRO_NAME", names[product]),
                N("PRO_QTY", qty), T("PRO_UNIT", unit), N("UNIT_PRICE", unit_price),
                N("DISCOUNT", 0), N("PRICE", price), N("TAX", tax), N("TOTAL", price + tax),
                N("STK_POST", stk_post)});
  };
  int note = 0, buy_note = 0;
  for (int y = 0; y < years; ++y) {
    const int year = kLastYear - years + 1 + y;
    for (int h = 0; h < NotesPerYear(); ++h, ++note) {
      const std::string inv_no = Code(note % 4 == 0 ? "SALN2" : "SALN1", note, 6);
      const std::string date = DateOf(h * 360 / NotesPerYear(), year);
      row("invoice", {T("INV_NO", inv_no), T("INV_DATE", date), T("DUE_DATE", date),
                      T("INV_TIME", Code("", 80000 + h % 1000 * 10, 6)),
                      T("CUST_NO", Code("M", note % Members(), 5)), T("CUST_NAME", "Member"),
                      T("SALE_NO", Code("S", note % 20, 4)), T("SALE_NAME", "Staff"),
                      N("CUST_DISC", 0), N("DISCOUNT", (note % 7) * 0.25), N("FG_OK", 1),
                      N("SUM_TOTAL", 100)});
      // One line in a hundred moves no stock.
      for (int l = 0; l < kLinesPerNote; ++l) line("invoice1", inv_no, random() % 100 == 0 ? 0 : 1);
    }
    for (int h = 0; h < BuyNotesPerYear(); ++h, ++buy_note) {
      const std::string inv_no = Code(buy_note % 2 == 0 ? "BUYN3" : "BUYN4", buy_note, 6);
      const std::string date = DateOf(h * 360 / BuyNotesPerYear(), year);
      row("order0", {T("INV_NO", inv_no), T("INV_DATE", date), T("DUE_DATE", date),
                     T("CUST_NO", "V0001"), T("CUST_NAME", "Vendor"), N("CUST_DISC", 0),
                     N("DISCOUNT", 0), N("FG_OK", 1), N("SUM_TOTAL", 100)});
      for (int l = 0; l < kLinesPerNote; ++l) line("order1", inv_no, 2);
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

// The folder of `years`, made when missing, and held open by a second process from then on.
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

sqlite3* OpenTheirs(const std::string& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
  SqliteExec(raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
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

// The last year's sale lines with the headers' discounts.
std::string OurLineListYear(Window& window) {
  sdb::TSDBQuery& lines = window.Query();
  sdb::TSDBQuery& discounts = window.Query(1);
  sdb::app::TBuySaleLodModel model(sdb::app::TLineSide::kSales);
  model.Run(lines, discounts, QString::fromLatin1(kYearFrom), QString::fromLatin1(kYearTo), 0);
  const std::string answer = Answer({static_cast<int64_t>(lines.RecordCount()), model.Net().Count(),
                                     model.Vat().Count(), model.Discount().Count()});
  lines.Close();
  return answer;
}
std::string TheirLineListYear(sqlite3* db) {
  sqlite3_stmt* lines = SqlitePrepare(
      db, ("SELECT invoice.INV_NO, invoice.INV_DATE, invoice.CUST_NO, invoice.CUST_DISC, "
           "invoice1.* FROM invoice, invoice1 WHERE invoice.INV_NO = invoice1.INV_NO AND " +
           Key("invoice.INV_DATE") + " BETWEEN ?1 AND ?2 AND substr(invoice.INV_NO,5,1)='1'")
              .c_str());
  const std::string begin = KeyOf(kYearFrom), end = KeyOf(kYearTo);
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

std::string WorkCopy(int years, const char* name) {
  return bench::BenchFile("windows_close_work_" + std::to_string(years) + "_" + name);
}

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

void OurClose(benchmark::State& state, const std::string& file) {
  sdb::app::TPeriodClose close({file, 5, true});
  Check(state, close.Open() == sdb::app::TPeriodCloseOpen::kOpened, "not opened");
  const auto result = close.Run({"MOUI", close.ModeDigit(), "1", "0", "31/12/2567"});
  Check(state, result == sdb::app::TPeriodCloseResult::kClosed, close.LastError().c_str());
  close.Close();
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
// Running the cases.

// The process's peak resident memory, from the last Reset() on.
struct Peak {
  static void Reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
  static double Megabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
  }
};

// The peak of the process's private resident memory (RssAnon) while it lives, sampled.  Stop
// wakes the sampler at once: a run never waits out the sampler's sleep.  The first sample is
// taken here, before the run: the sampler then sleeps its first 3 ms, so that a short run
// shares the machine with no reading of /proc (SQLite's side has no sampler).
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
  // The private resident memory now, in megabytes.
  static double Now() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024;
    return 0;
  }

 private:
  void Sample() { peak_ = std::max(peak_, Now()); }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  double peak_ = 0;
  std::thread sampler_;
};

// Blocks the process has read from the disk so far (pages the page cache no longer held, for a
// mapped file and for a read alike): a run that reads any waited for the disk, not for the
// engine.
double DiskBlocksRead() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_inblock);
}

struct Case {
  const char* name;
  std::function<std::string(Window&)> ours;
  std::function<std::string(sqlite3*)> theirs;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"BestSellers", OurBestSellers, TheirBestSellers},
      {"ProductList", OurProductList, TheirProductList},
      {"CostAnalysis", OurCostAnalysis, TheirCostAnalysis},
      {"LineListYear", OurLineListYear, TheirLineListYear},
      {"StockCardTypical", [](Window& w) { return OurStockCard(w, TypicalProduct()); },
       [](sqlite3* db) { return TheirStockCard(db, TypicalProduct()); }},
      {"StockCardBusiest", [](Window& w) { return OurStockCard(w, kBusiestProduct); },
       [](sqlite3* db) { return TheirStockCard(db, kBusiestProduct); }},
  };
  return cases;
}

// SQLite's answer of a case, once per size.
const std::string& Expected(const Case& c, int years) {
  static std::map<std::pair<std::string, int>, std::string> answers;
  auto [it, added] = answers.try_emplace({c.name, years});
  if (added) {
    sqlite3* db = OpenTheirs(TheirsPath(years));
    it->second = c.theirs(db);
    sqlite3_close(db);
  }
  return it->second;
}

// One run of ours as the window runs it: on the window left open (`kept`), else on a window
// opened for it and closed after.
std::string OursOnce(const Case& c, int years, Window* kept) {
  if (kept != nullptr) return c.ours(*kept);
  Window window(years);
  return c.ours(window);
}

// One run of SQLite's: on the connection left open (`kept`), else on a connection of its own.
std::string TheirsOnce(const Case& c, int years, sqlite3* kept) {
  if (kept != nullptr) return c.theirs(kept);
  sqlite3* db = OpenTheirs(TheirsPath(years));
  std::string answer = c.theirs(db);
  sqlite3_close(db);
  return answer;
}

void RunOurs(benchmark::State& state, const Case& c, bool first) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string& expected = Expected(c, years);
  std::unique_ptr<Window> kept;
  if (!first) {
    kept = std::make_unique<Window>(years);
    Check(state, c.ours(*kept) == expected, "differs from SQLite's answer");
  }
  const auto run = [&] { return OursOnce(c, years, kept.get()); };
  // Memory is measured on a run of its own, before the timed ones: a sampler thread started
  // and stopped around every timed run would share the machine with the run (its start, its
  // readings of /proc) and cost ours time SQLite's side never pays.
  Peak::Reset();
  double private_peak = 0;
  {
    PrivatePeak sampled;
    const std::string answer = run();
    private_peak = sampled.Stop();
    Check(state, answer == expected, "differs from SQLite's answer");
  }
  const double peak = Peak::Megabytes();
  // The timed runs are timed as SQLite's are: nothing paused, the answer checked inside.
  uint64_t epoch_moves = 0;  // of the page caches' content epochs, over the timed runs
  uint64_t pages_read = 0;   // whole pages copied from the database file, over the timed runs
  const double disk_before = DiskBlocksRead();
  for (auto _ : state) {
    const uint64_t moves_before = sdb::TSDBPageManager::ContentEpochMovesInProcess();
    const uint64_t reads_before = sdb::TSDBPageManager::PagesReadInProcess();
    const std::string answer = run();
    epoch_moves += sdb::TSDBPageManager::ContentEpochMovesInProcess() - moves_before;
    pages_read += sdb::TSDBPageManager::PagesReadInProcess() - reads_before;
    Check(state, answer == expected, "differs from SQLite's answer");
  }
  // What the timed runs kept (a cache grown run after run) counts too.
  private_peak = std::max(private_peak, PrivatePeak::Now());
  state.counters["disk_blocks"] =
      benchmark::Counter(DiskBlocksRead() - disk_before, benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = peak;
  state.counters["private_MB"] = private_peak;
  state.counters["epoch_moves"] =
      benchmark::Counter(static_cast<double>(epoch_moves), benchmark::Counter::kAvgIterations);
  state.counters["pages_read"] =
      benchmark::Counter(static_cast<double>(pages_read), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

void RunTheirs(benchmark::State& state, const Case& c, bool first) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string& expected = Expected(c, years);
  sqlite3* kept = first ? nullptr : OpenTheirs(TheirsPath(years));
  if (kept != nullptr) (void)c.theirs(kept);
  const double disk_before = DiskBlocksRead();
  for (auto _ : state) {
    const std::string answer = TheirsOnce(c, years, kept);
    Check(state, answer == expected, "differs from SQLite's answer");
  }
  if (kept != nullptr) sqlite3_close(kept);
  state.counters["disk_blocks"] =
      benchmark::Counter(DiskBlocksRead() - disk_before, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

// A short case's two sides by turns, each run timed on its own (which side goes first
// alternates): both see the same moments of a busy machine, which repetitions seconds apart
// need not.  The time reported is ours; sqlite_ms is SQLite's and ratio ours over SQLite's,
// both over the same iterations.
void RunPaired(benchmark::State& state, const Case& c, bool first) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string& expected = Expected(c, years);
  std::unique_ptr<Window> kept;
  sqlite3* kept_theirs = nullptr;
  if (!first) {
    kept = std::make_unique<Window>(years);
    Check(state, c.ours(*kept) == expected, "differs from SQLite's answer");
    kept_theirs = OpenTheirs(TheirsPath(years));
    (void)c.theirs(kept_theirs);
  }
  const auto ours = [&] { return OursOnce(c, years, kept.get()); };
  const auto theirs = [&] { return TheirsOnce(c, years, kept_theirs); };
  using Clock = std::chrono::steady_clock;
  const auto timed = [](const auto& run, double& seconds) {
    const Clock::time_point start = Clock::now();
    std::string answer = run();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
  };
  double ours_total = 0, theirs_total = 0;
  bool ours_first = true;
  for (auto _ : state) {
    double ours_seconds = 0, theirs_seconds = 0;
    std::string our_answer, their_answer;
    if (ours_first) {
      our_answer = timed(ours, ours_seconds);
      their_answer = timed(theirs, theirs_seconds);
    } else {
      their_answer = timed(theirs, theirs_seconds);
      our_answer = timed(ours, ours_seconds);
    }
    ours_first = !ours_first;
    Check(state, our_answer == expected && their_answer == expected,
          "differs from SQLite's answer");
    state.SetIterationTime(ours_seconds);
    ours_total += ours_seconds;
    theirs_total += theirs_seconds;
  }
  if (kept_theirs != nullptr) sqlite3_close(kept_theirs);
  state.counters["sqlite_ms"] =
      benchmark::Counter(theirs_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = theirs_total > 0 ? ours_total / theirs_total : 0;
  state.SetItemsProcessed(state.iterations());
}

void OursPeriodClose(benchmark::State& state) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string work = WorkCopy(years, "data.sdb");
  std::string expected;
  {
    const std::string theirs = WorkCopy(years, "club.db");
    CopyToDisk(TheirsPath(years), theirs);
    sqlite3* db = OpenTheirs(theirs);
    TheirClose(db);
    expected = TheirCarried(db);
    sqlite3_close(db);
  }
  double peak = 0, private_peak = 0;
  uint64_t epoch_moves = 0;
  uint64_t pages_read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CopyToDisk(OursPath(years), work);
    Peak::Reset();
    PrivatePeak sampled;
    state.ResumeTiming();
    const uint64_t moves_before = sdb::TSDBPageManager::ContentEpochMovesInProcess();
    const uint64_t reads_before = sdb::TSDBPageManager::PagesReadInProcess();
    OurClose(state, work);
    state.PauseTiming();
    epoch_moves += sdb::TSDBPageManager::ContentEpochMovesInProcess() - moves_before;
    pages_read += sdb::TSDBPageManager::PagesReadInProcess() - reads_before;
    const double private_now = sampled.Stop();
    peak = std::max(peak, Peak::Megabytes());
    private_peak = std::max(private_peak, private_now);
    Check(state, OurCarried(work) == expected, "carried stock differs from SQLite's");
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.counters["private_MB"] = private_peak;
  state.counters["epoch_moves"] =
      benchmark::Counter(static_cast<double>(epoch_moves), benchmark::Counter::kAvgIterations);
  state.counters["pages_read"] =
      benchmark::Counter(static_cast<double>(pages_read), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

void TheirsPeriodClose(benchmark::State& state) {
  const int years = static_cast<int>(state.range(0));
  Prepare(years);
  const std::string work = WorkCopy(years, "club.db");
  for (auto _ : state) {
    state.PauseTiming();
    CopyToDisk(TheirsPath(years), work);
    state.ResumeTiming();
    sqlite3* db = OpenTheirs(work);
    TheirClose(db);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations());
}

void Register() {
  for (const Case& c : Cases())
    for (bool first : {true, false}) {
      const std::string suffix = std::string(c.name) + (first ? "_First" : "_Later");
      benchmark::RegisterBenchmark(("BM_Engine_" + suffix).c_str(),
                                   [&c, first](benchmark::State& s) { RunOurs(s, c, first); })
          ->Arg(1)
          ->Arg(4)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Sqlite_" + suffix).c_str(),
                                   [&c, first](benchmark::State& s) { RunTheirs(s, c, first); })
          ->Arg(1)
          ->Arg(4)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  // The one case of a few milliseconds, where a moment's load weighs most.
  for (const Case& c : Cases()) {
    if (std::strcmp(c.name, "StockCardTypical") != 0) continue;
    for (bool first : {true, false})
      benchmark::RegisterBenchmark(
          ("BM_Paired_" + std::string(c.name) + (first ? "_First" : "_Later")).c_str(),
          [&c, first](benchmark::State& s) { RunPaired(s, c, first); })
          ->Arg(1)
          ->Arg(4)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_Engine_PeriodClose", OursPeriodClose)
      ->Arg(1)
      ->Arg(4)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Sqlite_PeriodClose", TheirsPeriodClose)
      ->Arg(1)
      ->Arg(4)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Register();
  return bench::RunWithRatios(argc, argv);
}
