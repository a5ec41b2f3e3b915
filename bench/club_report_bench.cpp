// A report window over a year of sales in the club's own data file, beside SQLite.
//
// The file: the data-file creator's data.sdb (every table of the program), with 20 000 sale
// headers over the Buddhist-era year 2567 and 100 000 lines of them (five a header, in an order
// that is not the headers'), filled in one transaction, then opened for several users while a
// second process holds the same file open (so locks are taken as on the club's workstations).
// SQLite's file "club_report.db" holds the same rows in tables of the same names.
//
// Cases (items: the month's lines):
//   BM_Engine_ReportFrameMonth  a report window's processing for March 2567: the lines joined to
//                               their headers in the comma-and-WHERE form, the period on the
//                               header's date text rebuilt as yyyymmdd by three SUBSTRINGs
//                               between :mBegin and :mEnd, the result opened and walked with the
//                               fixed-point total of PRICE, as the window does it
//   BM_Sqlite_ReportFrameMonth  the same statement on SQLite (substr and ||), stepped to its end
//                               with the same fixed-point total
//   BM_Engine_ReportFramePdf    the processed month paginated by a report layout (a line of five
//                               fields a row, page header and footer) and written as a PDF
// Both sides check the row count and the exact total against the rows generated here.  No index
// serves the period key on either side.  Where our time goes (perf, release build): nearly all
// of it in filling the result table; the join walks every line of the year and looks its
// header up through the key index, and in a file opened for several users each of those record
// reads goes back to the file (pread and the page-version check); the period expression over
// every joined row comes next.  SQLite filters the headers by date first and reaches their lines
// through its INV_NO index.
//
// The machine may be busy: compare the two sides of one run, repetitions interleaved:
//   club_report_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/platform/report/report_sink.h"
#include "app/reports/report_rules.h"
#include "app/reports/report_window.h"
#include "app/shell/app_state.h"
#include "app/shell/data_file_creator.h"
#include "bench_support.h"
#include "shared_file_holder.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/sql_engine.h"

namespace {

using bench::Check;
using bench::Code;
using bench::SqliteDb;
using bench::SqliteExec;
using bench::SqlitePrepare;

constexpr int kHeaderCount = 20000;
constexpr int kLineCount = 100000;
constexpr const char* kFrom = "01/03/2567";
constexpr const char* kTo = "31/03/2567";

struct Header {
  std::string inv_no, inv_date, sale_no;
  std::string key;  // yyyymmdd
};
struct Line {
  std::string inv_no, pro_no, pro_name;
  double qty, price;
};
struct Data {
  std::vector<Header> headers;
  std::vector<Line> lines;
  int month_lines = 0;
  int64_t month_ticks = 0;  // the month's PRICE in ten-thousandths
};

const Data& Rows() {
  static const Data data = [] {
    std::mt19937 random(2567);
    Data d;
    for (int h = 0; h < kHeaderCount; ++h) {
      const int month = 1 + static_cast<int>(random() % 12);
      const int day = 1 + static_cast<int>(random() % 28);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/2567", day, month);
      char key[16];
      std::snprintf(key, sizeof key, "2567%02d%02d", month, day);
      d.headers.push_back({Code("SALN1", h + 1, 6), date,
                           Code("S", static_cast<int>(random() % 50), 4), key});
    }
    for (int i = 0; i < kLineCount; ++i) {
      const auto& header = d.headers[static_cast<size_t>((int64_t{i} * 7919) % kHeaderCount)];
      const int qty = 1 + static_cast<int>(random() % 20);
      const int64_t satang = qty * (500 + static_cast<int64_t>(random() % 30000));
      const int product = static_cast<int>(random() % 5000);
      d.lines.push_back({header.inv_no, Code("P", product, 6), "Product " + std::to_string(product),
                         static_cast<double>(qty), static_cast<double>(satang) / 100});
      if (header.key >= "25670301" && header.key <= "25670331") {
        ++d.month_lines;
        d.month_ticks += satang * 100;
      }
    }
    return d;
  }();
  return data;
}

// ---------------------------------------------------------------------------------------------
// The club's file.

std::string DataFolder() { return bench::BenchFile("club_report"); }

void FillClubFile() {
  const std::string folder = DataFolder();
  std::filesystem::remove_all(folder);
  if (!sdb::app::CreateDataFolder(folder)) std::abort();
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("fill");
  db.SetDatabaseFileName(folder + "/data.sdb");
  db.MultiUser = true;
  db.Open();
  db.StartTransaction();
  const Data& d = Rows();
  sdb::TSDBTable& headers = owner.Create<sdb::TSDBTable>();
  headers.SetDatabaseName("fill");
  headers.SetTableName("invoice");
  headers.Open();
  for (const Header& h : d.headers) {
    headers.Append();
    headers.FieldByName("INV_NO").SetAsString(h.inv_no);
    headers.FieldByName("INV_DATE").SetAsString(h.inv_date);
    headers.FieldByName("SALE_NO").SetAsString(h.sale_no);
    headers.FieldByName("CUST_NO").SetAsString("0");
    headers.Post();
  }
  sdb::TSDBTable& lines = owner.Create<sdb::TSDBTable>();
  lines.SetDatabaseName("fill");
  lines.SetTableName("invoice1");
  lines.Open();
  for (const Line& l : d.lines) {
    lines.Append();
    lines.FieldByName("INV_NO").SetAsString(l.inv_no);
    lines.FieldByName("PRO_NO").SetAsString(l.pro_no);
    lines.FieldByName("PRO_NAME").SetAsString(l.pro_name);
    lines.FieldByName("PRO_QTY").SetAsFloat(l.qty);
    lines.FieldByName("PRICE").SetAsFloat(l.price);
    lines.FieldByName("STK_POST").SetAsFloat(1);
    lines.Post();
  }
  db.Commit(true);
  owner.FreeComponents();
}

void StartHolder() {
  static bool started = false;
  if (started) return;
  started = true;
  bench::StartHolder(DataFolder() + "/data.sdb");
}

// The month's lines as a report window lists them.
class TMonthLines : public sdb::app::TReportWindow {
 public:
  TMonthLines() : TReportWindow("Tbench_lines", "d_lod", sdb::app::TDefaultPeriod::kToday) {}
  sdb::app::TFixed4Sum Sum;

 protected:
  void StatementLines(sdb::TSDBSQLLines& sql) override {
    sql.Add(" select invoice1.inv_no, invoice.inv_date, invoice1.pro_no, invoice1.pro_name, ");
    sql.Add(" invoice1.pro_qty, invoice1.price from invoice1, invoice ");
    sql.Add(" where invoice1.inv_no = invoice.inv_no ");
    for (const char* line : sdb::app::kPeriodLines) sql.Add(line);
  }
  void ClearTotals() override { Sum.Clear(); }
  void AddToTotals(sdb::TSDBQuery& query) override { Sum.Add(query.Fields(5).AsFloat()); }
};

struct EngineSide {
  EngineSide() {
    sdb::InstallSQLEngine();
    FillClubFile();
    StartHolder();
    sdb::app::TAppState& state = sdb::app::AppState();
    state.DatabaseFilePath = QString::fromStdString(DataFolder() + "/data.sdb");
    state.DbMaxConnections = 16;
    state.DbMultiUser = true;
    window = std::make_unique<TMonthLines>();
    sdb::app::TReportWindow::SetPicker(*window->Picker1, kFrom);
    sdb::app::TReportWindow::SetPicker(*window->Picker2, kTo);
  }
  sdb::TSDBDataAccess access;
  std::unique_ptr<TMonthLines> window;
};

EngineSide& Engine() {
  static EngineSide* side = new EngineSide();  // lives to the end of the program
  return *side;
}

void BM_Engine_ReportFrameMonth(benchmark::State& state) {
  TMonthLines& window = *Engine().window;
  const Data& d = Rows();
  for (auto _ : state) {
    window.Process();
    Check(state,
          window.Query1->RecordCount() == d.month_lines && window.Sum.Count() == d.month_ticks,
          "month differs");
  }
  state.SetItemsProcessed(state.iterations() * d.month_lines);
}

void BM_Engine_ReportFramePdf(benchmark::State& state) {
  TMonthLines& window = *Engine().window;
  window.Process();
  using namespace sdb::app;
  TReportLayout layout;
  layout.Page.SetPaper("Letter");
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, 10);
  layout.DataSet = window.Query1;
  TReportBand& head = layout.AddBand(TBandKind::kPageHeader, 12, "Head");
  TReportElement title;
  title.Name = "Title";
  title.Caption = QStringLiteral("รายการขาย %1 - %2").arg(kFrom, kTo);
  title.Width = 150;
  title.Height = 8;
  title.Font.Family = "EucrosiaUPC";
  title.Font.Size = 16;
  head.Add(title);
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 5.5, "Detail");
  const struct {
    const char* field;
    double left, width;
    const char* mask;
  } columns[] = {{"INV_NO", 0, 28, ""},
                 {"INV_DATE", 30, 22, ""},
                 {"PRO_NO", 54, 22, ""},
                 {"PRO_NAME", 78, 50, ""},
                 {"PRICE", 150, 35, "###,###,##0.00"}};
  for (const auto& c : columns) {
    TReportElement e;
    e.Name = c.field;
    e.Kind = TElementKind::kDBText;
    e.DataField = c.field;
    e.Left = c.left;
    e.Width = c.width;
    e.Height = 5;
    e.Mask = c.mask;
    if (*c.mask) e.Alignment = TTextAlign::kRight;
    detail.Add(e);
  }
  TReportBand& foot = layout.AddBand(TBandKind::kPageFooter, 8, "Foot");
  TReportElement page;
  page.Name = "Page";
  page.Kind = TElementKind::kSysData;
  page.Sys = TSysData::kPageNumber;
  page.Caption = QStringLiteral("หน้า ");
  page.Left = 150;
  page.Width = 35;
  page.Height = 6;
  foot.Add(page);
  TQtReportSink sink;
  const QString path = QString::fromStdString(bench::BenchFile("club_report_month.pdf"));
  for (auto _ : state) {
    Check(state, sink.SavePdf(layout, path) == TReportResult::kDone, "no PDF");
  }
  state.SetItemsProcessed(state.iterations() * Rows().month_lines);
}

// ---------------------------------------------------------------------------------------------
// SQLite.

sqlite3* SqliteFile() {
  static SqliteDb db = [] {
    const std::string file = bench::BenchFile("club_report.db");
    std::remove(file.c_str());
    sqlite3* opened = nullptr;
    if (sqlite3_open(file.c_str(), &opened) != SQLITE_OK) std::abort();
    SqliteDb created(opened);
    SqliteExec(opened,
               "CREATE TABLE invoice(INV_NO CHAR(11) PRIMARY KEY, INV_DATE CHAR(10), "
               "CUST_NO CHAR(15), SALE_NO CHAR(13));"
               "CREATE TABLE invoice1(AUTO INTEGER PRIMARY KEY, INV_NO CHAR(11), "
               "PRO_NO CHAR(15), PRO_NAME CHAR(50), PRO_QTY DOUBLE, PRICE DOUBLE, "
               "STK_POST DOUBLE);"
               "CREATE INDEX invoice1_inv ON invoice1(INV_NO);"
               "CREATE INDEX invoice1_pro ON invoice1(PRO_NO);"
               "BEGIN");
    const Data& d = Rows();
    sqlite3_stmt* s = SqlitePrepare(opened, "INSERT INTO invoice VALUES(?,?,'0',?)");
    for (const Header& h : d.headers) {
      bench::SqliteBindText(s, 1, h.inv_no);
      bench::SqliteBindText(s, 2, h.inv_date);
      bench::SqliteBindText(s, 3, h.sale_no);
      bench::SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    s = SqlitePrepare(opened,
                      "INSERT INTO invoice1(INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRICE, STK_POST) "
                      "VALUES(?,?,?,?,?,1)");
    for (const Line& l : d.lines) {
      bench::SqliteBindText(s, 1, l.inv_no);
      bench::SqliteBindText(s, 2, l.pro_no);
      bench::SqliteBindText(s, 3, l.pro_name);
      sqlite3_bind_double(s, 4, l.qty);
      sqlite3_bind_double(s, 5, l.price);
      bench::SqliteStepDone(s);
    }
    sqlite3_finalize(s);
    SqliteExec(opened, "COMMIT; ANALYZE");
    return created;
  }();
  return db.get();
}

void BM_Sqlite_ReportFrameMonth(benchmark::State& state) {
  sqlite3_stmt* query = SqlitePrepare(
      SqliteFile(),
      "SELECT invoice1.INV_NO, invoice.INV_DATE, invoice1.PRO_NO, invoice1.PRO_NAME, "
      "invoice1.PRO_QTY, invoice1.PRICE FROM invoice1, invoice "
      "WHERE invoice1.INV_NO = invoice.INV_NO "
      "AND substr(INV_DATE, 7, 4) || substr(INV_DATE, 4, 2) || substr(INV_DATE, 1, 2) "
      "BETWEEN ?1 AND ?2");
  const Data& d = Rows();
  const std::string begin = "25670301", end = "25670331";
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, begin.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, end.c_str(), -1, SQLITE_STATIC);
    sdb::app::TFixed4Sum sum;
    int rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      ++rows;
      sum.Add(sqlite3_column_double(query, 5));
    }
    sqlite3_reset(query);
    Check(state, rows == d.month_lines && sum.Count() == d.month_ticks, "month differs");
  }
  sqlite3_finalize(query);
  state.SetItemsProcessed(state.iterations() * d.month_lines);
}

BENCHMARK(BM_Engine_ReportFrameMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_ReportFrameMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_ReportFramePdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold-file") == 0) return bench::HoldFile(argv[2]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv);
}
