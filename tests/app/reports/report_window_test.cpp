// Labels: reportlayer
// The report-window frame on a creator-made data folder, through a stand-in list of sale lines
// joined to their headers: the period key in SQL (one day, across a year end, the empty date),
// "all" by sentinel against no condition, parameters found without regard to case, two windows
// with connections of their own, an engine error that leaves the window usable, the report
// button after processing only, the default periods and their coupling, fixed-point totals.
#include "app/reports/report_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <cfenv>
#include <memory>
#include <set>
#include <string>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/reports/report_rules.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

using testing::TDataFolderTest;

// Sale lines of the period with their header's date and salesperson, the sum of PRICE in
// fixed point beneath.
class TTestLineList : public TReportWindow {
 public:
  explicit TTestLineList(TDefaultPeriod period = TDefaultPeriod::kToday)
      : TReportWindow("Ttest_lines", "d_lod", period) {
    Total = new QLabel(this);
    Total->setObjectName("TotalLabel");
    Report = AddReportButton("BitBtn3", QStringLiteral("รายงาน"), [this] { ReportClick(); });
  }

  // The condition on the salesperson: "<>" with the sentinel for all.
  std::string SaleCondition = " and invoice.sale_no <> :mSale ";
  std::string Sale = kAllSalespeople;
  std::string Table = "invoice1";  // another name makes the statement fail
  bool LowerCaseParams = false;
  TFixed4Sum Sum;
  QLabel* Total;
  QPushButton* Report;

  // The document numbers of the result, in order, joined by blanks.
  std::string Rows() {
    std::string rows;
    for (Query1->First(); !Query1->Eof(); Query1->Next())
      rows += (rows.empty() ? "" : " ") + Query1->FieldByName("INV_NO").AsString();
    Query1->First();
    return rows;
  }

 protected:
  const QString* KindText() const override { return &AppState().LineReportKind; }
  void StatementLines(TSDBSQLLines& sql) override {
    sql.Add(" select invoice1.inv_no, invoice1.pro_name, invoice1.price, invoice.inv_date ");
    sql.Add(" from " + Table + " invoice1, invoice ");
    sql.Add(" where invoice1.inv_no = invoice.inv_no ");
    for (const char* line : kPeriodLines) {
      std::string text = line;
      if (LowerCaseParams && text.find(":mBegin") != std::string::npos)
        text = " between :mbegin and :mend ";
      sql.Add(text);
    }
    if (!SaleCondition.empty()) sql.Add(SaleCondition);
    sql.Add(" order by invoice1.auto ");
  }
  void SetParameters(TSDBQuery& query) override {
    if (!SaleCondition.empty()) query.ParamByName("mSale").SetAsString(Sale);
  }
  void ClearTotals() override { Sum.Clear(); }
  void AddToTotals(TSDBQuery& query) override { Sum.Add(query.FieldByName("PRICE").AsFloat()); }
  void ShowTotals() override { Total->setText(Sum.Format("###,###,##0.00")); }
  bool ReportButtonsAvailable() override { return Query1->RecordCount() > 0; }

 private:
  void ReportClick() {
    TReportLayout layout;
    PrepareLayout(layout);
    TReportBand& detail = layout.AddBand(TBandKind::kDetail, 6, "Detail");
    TReportElement name;
    name.Name = "ProName";
    name.Kind = TElementKind::kDBText;
    name.DataField = "PRO_NAME";
    name.Width = 60;
    name.Height = 5;
    detail.Add(std::move(name));
    AddPageNumber(layout.AddBand(TBandKind::kPageFooter, 8, "Footer"), 150, 1);
    PreviewLayout(layout);
  }
};

class ReportWindowTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    TAppState& s = AppState();
    s.AppDataPath = QString::fromStdString(data_.AppDataPath());
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    s.LineReportKind = "1";
    fakes_.Services.ReportSink = &sink_;
    // One line per document; the number's last digits tell the day.
    const struct {
      const char* no;
      const char* date;
      const char* sale;
      double price;
    } docs[] = {{"SALN1000001", "24/12/2566", "00001", 0.1},
                {"SALN1000002", "25/12/2566", "00001", 0.1},
                {"SALN1000003", "31/12/2566", "", 0.1},  // no salesperson: NULL
                {"SALN1000004", "01/01/2567", "00002", 0.1},
                {"SALN1000005", "05/01/2567", "00001", 0.1},
                {"SALN1000006", "06/01/2567", "00001", 0.1},
                {"SALN1000007", "  /  /    ", "00001", 0.1}};
    for (const auto& d : docs) {
      Sql(QString("insert into invoice (INV_NO, INV_DATE, SALE_NO) values ('%1', '%2', '%3')")
              .arg(d.no, d.date, d.sale));
      Sql(QString("insert into invoice1 (INV_NO, PRO_NAME, PRICE) values ('%1', 'สินค้า %1', %2)")
              .arg(d.no)
              .arg(d.price));
    }
  }

  void Sql(const QString& sql) {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "maker", {data_.DatabaseFile(), 16, true});
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL(ToCp874(sql));
    q.ExecSQL();
  }

  // Processes `window` over the period `from` to `to` through its button.
  static void Process(TTestLineList& window, const char* from, const char* to) {
    TReportWindow::SetPicker(*window.Picker1, from);
    TReportWindow::SetPicker(*window.Picker2, to);
    window.ProcessButton->click();
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST(ReportRulesTest, PeriodKeyTypeDigitAndFixedPointTotals) {
  EXPECT_EQ(PeriodKey("05/03/2567"), "25670305");
  EXPECT_EQ(PeriodKey("  /  /    "), "        ");
  EXPECT_EQ(DocTypeDigit("SALV2000001"), "2");
  EXPECT_EQ(TaxKindName("3"), "ภาษีเหมาจ่าย");
  EXPECT_EQ(TaxKindName("4"), "ภาษีมูลค่าเพิ่ม");

  TFixed4Sum sum;
  for (int i = 0; i < 10; ++i) sum.Add(0.1);
  EXPECT_EQ(sum.Count(), 10000);
  EXPECT_EQ(sum.Format("0.0000"), "1.0000");
  // 1/32 and 3/32 of a baht are exact halves of a ten-thousandth: ties go to the even count.
  const struct {
    double value;
    int64_t count;
  } ties[] = {{0.03125, 312}, {0.09375, 938}, {-0.03125, -312}};
  for (const auto& t : ties) {
    TFixed4Sum one;
    one.Add(t.value);
    EXPECT_EQ(one.Count(), t.count) << t.value;
  }
  // A caller that rounds another way gets the same counts and keeps its own mode afterwards.
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    const int before = std::fegetround();
    std::fesetround(mode);
    int64_t counts[3] = {};
    for (size_t i = 0; i < 3; ++i) {
      TFixed4Sum one;
      one.Add(ties[i].value);
      counts[i] = one.Count();
    }
    TFixed4Sum third;
    third.Add(1.0 / 3.0);
    const int after = std::fegetround();
    std::fesetround(before);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(counts[i], ties[i].count) << mode;
    EXPECT_EQ(third.Count(), 3333) << mode;
    EXPECT_EQ(after, mode);
  }
}

TEST_F(ReportWindowTest, PeriodByKeyInSql) {
  TTestLineList window;
  window.onFirstActivation();
  EXPECT_EQ(window.Tag, 1);
  const struct {
    const char *from, *to, *rows;
  } cases[] = {
      {"25/12/2566", "25/12/2566", "SALN1000002"},  // one day
      {"25/12/2566", "05/01/2567",                  // across the year end
       "SALN1000002 SALN1000003 SALN1000004 SALN1000005"},
      {"01/01/2500", "31/12/2600",  // the empty date is never inside
       "SALN1000001 SALN1000002 SALN1000003 SALN1000004 SALN1000005 SALN1000006"},
      {"06/01/2567", "05/01/2567", ""},  // a to-date before the from-date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Process(window, c.from, c.to);
    EXPECT_EQ(window.Rows(), c.rows);
    EXPECT_EQ(window.PeriodFrom(), c.from);
    EXPECT_EQ(window.PeriodTo(), c.to);
  }
  EXPECT_EQ(window.Total->text(), "0.00");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(ReportWindowTest, AllBySentinelIsNoConditionAndParametersIgnoreCase) {
  TTestLineList window;
  window.onFirstActivation();
  window.SaleCondition.clear();
  Process(window, "01/01/2566", "31/12/2567");
  const std::string all = window.Rows();
  EXPECT_NE(all.find("SALN1000003"), std::string::npos);  // the row with NULL SALE_NO

  window.SaleCondition = " and invoice.sale_no <> :mSale ";
  window.LowerCaseParams = true;  // ":mbegin" in the text, set as "mBegin"
  Process(window, "01/01/2566", "31/12/2567");
  EXPECT_EQ(window.Rows(), all);
  EXPECT_EQ(window.Total->text(), "0.60");  // 0.1 six times, exactly

  // Any other text: "<>" still keeps the NULL row.
  window.Sale = "00001";
  Process(window, "01/01/2566", "31/12/2567");
  EXPECT_EQ(window.Rows(), "SALN1000003 SALN1000004");
  // NOT LIKE with the sentinel drops the NULL row.
  window.SaleCondition = " and not (invoice.sale_no like :mSale) ";
  window.Sale = kAllSalespeople;
  Process(window, "01/01/2566", "31/12/2567");
  EXPECT_EQ(window.Rows().find("SALN1000003"), std::string::npos);
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(ReportWindowTest, TwoWindowsKeepTheirOwnRows) {
  auto one = std::make_unique<TTestLineList>();
  TTestLineList two;
  one->onFirstActivation();
  two.onFirstActivation();
  EXPECT_NE(one->Alias(), two.Alias());
  Process(*one, "24/12/2566", "24/12/2566");
  Process(two, "05/01/2567", "06/01/2567");
  one->FormClose();
  one.reset();
  EXPECT_EQ(two.Rows(), "SALN1000005 SALN1000006");
  EXPECT_EQ(two.GridModel->rowCount(), 2);
  EXPECT_EQ(two.PeriodFrom(), "05/01/2567");
}

TEST_F(ReportWindowTest, ReportButtonOnlyAfterProcessingAndAnEngineErrorLeavesTheWindowUsable) {
  TTestLineList window;
  window.onFirstActivation();
  EXPECT_TRUE(window.Report->isHidden());
  EXPECT_FALSE(window.Report->isEnabled());

  Process(window, "25/12/2566", "05/01/2567");
  EXPECT_FALSE(window.Report->isHidden());
  window.Report->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("ProName").size(), 4u);
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("PageNumber").front(), "หน้า 1");
  EXPECT_EQ(window.Query1->FieldByName("INV_NO").AsString(), "SALN1000002");  // on its first row

  window.Table = "no_such_table";
  Process(window, "25/12/2566", "05/01/2567");
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_EQ(window.GridModel->rowCount(), 0);
  EXPECT_TRUE(window.Report->isHidden());
  EXPECT_FALSE(window.ProcessButton->isHidden());

  window.Table = "invoice1";
  Process(window, "25/12/2566", "25/12/2566");
  EXPECT_EQ(window.GridModel->rowCount(), 1);
  EXPECT_FALSE(window.Report->isHidden());
  Process(window, "25/12/2567", "25/12/2567");  // nothing: the button goes again
  EXPECT_TRUE(window.Report->isHidden());
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
}

// The report buttons shown after processing: the window grows to show its toolbar whole instead
// of squeezing the captions, pickers and buttons.
TEST_F(ReportWindowTest, TheToolbarStaysWholeAfterProcessing) {
  QMdiArea area;
  area.resize(1400, 900);
  area.show();
  auto* window = new TTestLineList;
  window->ShowIn(area);
  window->onFirstActivation();
  Process(*window, "25/12/2566", "05/01/2567");
  ASSERT_FALSE(window->Report->isHidden());
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  for (QWidget* part : {static_cast<QWidget*>(window->Picker1), static_cast<QWidget*>(window->Picker2),
                        static_cast<QWidget*>(window->ProcessButton), static_cast<QWidget*>(window->Report)})
    EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
  area.closeAllSubWindows();
}

TEST_F(ReportWindowTest, DefaultPeriodsAndCoupling) {
  fakes_.Clock.Time = QDateTime(QDate(2024, 2, 15), QTime(9, 0));
  TTestLineList today;
  EXPECT_EQ(TReportWindow::PickerText(*today.Picker1), "15/02/2567");
  EXPECT_EQ(TReportWindow::PickerText(*today.Picker2), "15/02/2567");
  // The picker shows the Buddhist-era date, and a day typed into it is taken.
  EXPECT_EQ(today.Picker1->text(), "15/02/2567");
  today.Picker1->setSelectedSection(QDateTimeEdit::DaySection);
  for (const char digit : {'0', '3'}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QChar(digit)));
    QApplication::sendEvent(today.Picker1, &press);
  }
  EXPECT_EQ(today.Picker1->date(), QDate(2024, 2, 3));
  EXPECT_EQ(TReportWindow::PickerText(*today.Picker1), "03/02/2567");
  EXPECT_EQ(today.Picker1->text(), "03/02/2567");

  TTestLineList month(TDefaultPeriod::kCurrentMonth);
  EXPECT_EQ(TReportWindow::PickerText(*month.Picker1), "01/02/2567");
  EXPECT_EQ(TReportWindow::PickerText(*month.Picker2), "29/02/2567");
  TReportWindow::SetPicker(*month.Picker1, "10/01/2567");
  month.Picker1CloseUp();
  EXPECT_EQ(TReportWindow::PickerText(*month.Picker2), "31/01/2567");
  TReportWindow::SetPicker(*month.Picker1, "15/02/2567");
  emit month.Picker1->calendarWidget()->clicked(QDate(2024, 2, 15));
  EXPECT_EQ(TReportWindow::PickerText(*month.Picker2), "29/02/2567");
  // Picker2 may then be changed freely.
  TReportWindow::SetPicker(*month.Picker2, "20/02/2567");
  EXPECT_EQ(TReportWindow::PickerText(*month.Picker2), "20/02/2567");
}

}  // namespace
}  // namespace sdb::app
