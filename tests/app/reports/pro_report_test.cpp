// Labels: serverreport
// The server product report over a fake source: the statement (typed values only, the period
// key by CONCAT), the shared table of periods, orders, filters and totals, the connection
// file's checks, and the window offscreen on a creator-made data folder (nothing before the
// first processing, a clicked quantity narrowing the rows and the totals, the filter turning
// itself off over an empty box, the flat list's totals, a missing connection value).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <fstream>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/mariadb_source.h"
#include "app/reports/pro_report.h"
#include "tests/app/reports/pro_report_cases.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using pro_testing::TFakeServerSource;

TEST(ProReportModelTest, StatementSendsEveryValueTyped) {
  const TServerStatement sales =
      TProReportModel::Statement(TProKind::kSales, TProOrder::kName, "05/03/2567", "31/03/2567");
  EXPECT_EQ(std::count(sales.Sql.begin(), sales.Sql.end(), '?'), 4);
  ASSERT_EQ(sales.Params.size(), 4u);
  const char* values[] = {"1", "2", "25670305", "25670331"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(std::get<std::string>(sales.Params[i]), values[i]);
  // The key is joined as text, never added as numbers; no value in the text.
  EXPECT_NE(sales.Sql.find("concat(substring(invoice.inv_date, 7, 4)"), std::string::npos);
  EXPECT_EQ(sales.Sql.find('+'), std::string::npos);
  EXPECT_EQ(sales.Sql.find("2567"), std::string::npos);
  EXPECT_NE(sales.Sql.find("order by product.Pro_Name DESC"), std::string::npos);
  const TServerStatement purchases =
      TProReportModel::Statement(TProKind::kPurchases, TProOrder::kDate, "01/03/2567",
                                 "31/03/2567");
  EXPECT_NE(purchases.Sql.find("from product, order1, order0"), std::string::npos);
  EXPECT_EQ(std::get<std::string>(purchases.Params[0]), "3");
  EXPECT_EQ(std::get<std::string>(purchases.Params[1]), "4");
}

TEST(ProReportModelTest, PeriodsOrdersFiltersAndTotals) {
  TFakeServerSource source;
  pro_testing::RunCommonCases(source);
}

// A private option file in a fresh folder.
class OptionFile {
 public:
  OptionFile() : dir_(QDir::tempPath().toStdString() + "/pro_report_test_XXXXXX") {
    ::mkdtemp(dir_.data());
  }
  ~OptionFile() {
    std::remove(Path().c_str());
    ::rmdir(dir_.c_str());
  }
  std::string Path() const { return dir_ + "/" + kServerOptionFileName; }
  void Write(const std::string& text, mode_t mode = 0600) const {
    std::ofstream(Path()) << text;
    ::chmod(Path().c_str(), mode);
  }

 private:
  std::string dir_;
};

TEST(ProReportModelTest, OptionFileNamesWhatIsMissingAndNeverAValue) {
  const std::string full =
      "[club]\nhost=127.0.0.1\nport=3306\nuser=reporter\npassword=s3cret-Pw\ndatabase=club\n";
  const struct {
    const char* text;   // null: no file
    mode_t mode;
    const char* says;   // part of the message; null: accepted
  } cases[] = {
      {nullptr, 0600, "ไม่พบแฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์"},
      {full.c_str(), 0644, "chmod 600"},
      {"[club]\nhost=127.0.0.1\nport=3306\nuser=reporter\ndatabase=club\n", 0600,
       "ไม่มีค่า password"},
      {"[club]\nport=3306\npassword=s3cret-Pw\n", 0600, "ไม่มีค่า host, user, database"},
      {"[other]\nhost=h\nport=1\nuser=u\npassword=s3cret-Pw\ndatabase=d\n", 0600,
       "ไม่มีค่า host, port, user, password, database"},
      {"[club]\nhost=h\nport=33o6\nuser=u\npassword=s3cret-Pw\ndatabase=d\n", 0600,
       "port ต้องเป็นตัวเลข"},
      {full.c_str(), 0600, nullptr},
      {"[client]\nhost=h\nport=1\nuser=u\npassword=\"s3cret-Pw\"\n[club]\ndatabase=d\n", 0600,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(no file)");
    OptionFile file;
    if (c.text != nullptr) file.Write(c.text, c.mode);
    try {
      CheckServerOptionFile(file.Path());
      EXPECT_EQ(c.says, nullptr);
    } catch (const EServerSettings& e) {
      const QString message = FromCp874(e.what());
      ASSERT_NE(c.says, nullptr) << message.toStdString();
      EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
      EXPECT_FALSE(message.contains("s3cret")) << message.toStdString();
    }
  }
}

class ProReportWindowTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    fakes_.Services.ReportSink = &sink_;
  }

  // A window over a fake source (kept for the test to read), activated.
  std::unique_ptr<TrPro> Open() {
    auto source = std::make_unique<TFakeServerSource>();
    source_ = source.get();
    auto window = std::make_unique<TrPro>(nullptr, std::move(source));
    window->show();
    QApplication::processEvents();
    return window;
  }

  static std::string Label(const QLabel* label) { return label->text().toStdString(); }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
  TFakeServerSource* source_ = nullptr;
};

TEST_F(ProReportWindowTest, ClickedQuantityNarrowsRowsAndTotals) {
  std::unique_ptr<TrPro> window = Open();
  // Before the first processing: the current month, nothing asked of the server, no report.
  EXPECT_EQ(TReportWindow::PickerText(*window->Picker1), "01/03/2567");
  EXPECT_EQ(TReportWindow::PickerText(*window->Picker2), "31/03/2567");
  window->ChooseKind(1);
  window->ChooseOrder(1);
  window->ChooseOrder(0);
  window->ChooseFilter(0);
  EXPECT_TRUE(source_->Statements.empty());
  for (QPushButton* b : {window->SpeedButton4, window->SpeedButton3, window->SpeedButton5})
    EXPECT_FALSE(b->isEnabled());

  window->ProcessButton->click();
  ASSERT_EQ(source_->Statements.size(), 1u);
  EXPECT_EQ(window->windowTitle(), "รายงาน  สินค้าที่ ขาย ในช่วงเวลาที่กำหนด  ");
  EXPECT_EQ(window->DBGrid1->model()->rowCount(), 5);
  EXPECT_EQ(Label(window->Label13), "10.00");
  EXPECT_EQ(Label(window->Label5), "9.80");
  EXPECT_EQ(Label(window->Label15), "219.80");
  EXPECT_EQ(window->Edit1->text(), "P001");  // the newest row's code
  EXPECT_TRUE(window->SpeedButton4->isEnabled());
  EXPECT_FALSE(window->SpeedButton3->isEnabled());
  EXPECT_TRUE(window->ProcessButton->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The quantity 2 of the newest row: the three rows of quantity 2, their totals.
  window->DBGrid4CellClick(0, window->GridColumn("PRO_QTY"));
  EXPECT_EQ(window->Label11->text(), "จำนวน =");
  EXPECT_EQ(window->Edit1->text(), "2");
  EXPECT_EQ(window->Filters->checkedId(), 0);
  EXPECT_EQ(window->DBGrid1->model()->rowCount(), 3);
  EXPECT_EQ(Label(window->Label13), "6.00");
  EXPECT_EQ(Label(window->Label5), "7.70");
  EXPECT_EQ(Label(window->Label15), "167.70");
  EXPECT_TRUE(window->SpeedButton3->isEnabled());
  EXPECT_TRUE(window->SpeedButton5->isEnabled());
  EXPECT_EQ(source_->Statements.size(), 1u);  // narrowed without asking again

  // Another cell while the filter is on: the new value applies.
  window->DBGrid4CellClick(0, window->GridColumn("PRO_NAME"));
  EXPECT_EQ(window->Edit1->text(), "Soap สบู่");
  EXPECT_EQ(window->DBGrid1->model()->rowCount(), 2);

  // The flat list previews the narrowed rows with their totals.
  window->SpeedButton4->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("InvNo"), (std::vector<QString>{"SALV2000003", "SALN1000001"}));
  EXPECT_EQ(pages.AllTexts("TaxTotal"), std::vector<QString>{"0.70"});
  EXPECT_EQ(pages.AllTexts("AmountTotal"), std::vector<QString>{"60.70"});
  EXPECT_EQ(pages.AllTexts("Period"),
            std::vector<QString>{"สินค้าที่ ขาย ในช่วงเวลาที่กำหนด ระหว่างวันที่ 01/03/2567 "
                                 "ถึงวันที่ 31/03/2567"});

  // Off: every row again; the grouped reports go with the filter.
  window->ChooseFilter(1);
  EXPECT_EQ(window->DBGrid1->model()->rowCount(), 5);
  EXPECT_EQ(Label(window->Label15), "219.80");
  EXPECT_FALSE(window->SpeedButton3->isEnabled());

  // By code: re-run, grouped by product, both grouped reports available.
  window->ChooseOrder(1);
  EXPECT_EQ(source_->Statements.size(), 2u);
  EXPECT_TRUE(window->SpeedButton3->isEnabled());
  window->SpeedButton5->click();
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_EQ(sink_.Runs[1].Pages.AllTexts("GroupProNo"),
            (std::vector<QString>{"P003", "P002", "P001"}));
  EXPECT_TRUE(sink_.Runs[1].Pages.AllTexts("InvNo").empty());  // the summary has no lines
  EXPECT_EQ(sink_.Runs[1].Pages.AllTexts("AmountTotal"), std::vector<QString>{"219.80"});
  window->close();
}

TEST_F(ProReportWindowTest, EmptyBoxTurnsFilterOffAndEmptyTotalsPrintNothing) {
  std::unique_ptr<TrPro> window = Open();
  TReportWindow::SetPicker(*window->Picker1, "01/01/2567");
  TReportWindow::SetPicker(*window->Picker2, "31/01/2567");
  window->ProcessButton->click();
  EXPECT_EQ(window->DBGrid1->model()->rowCount(), 0);
  EXPECT_TRUE(window->Edit1->text().isEmpty());
  window->ChooseFilter(0);
  EXPECT_EQ(window->Filters->checkedId(), 1);
  EXPECT_EQ(Label(window->Label15), "0.00");
  window->SpeedButton4->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("AmountTotal"), std::vector<QString>{""});
}

TEST_F(ProReportWindowTest, MissingConnectionValueSaysSoAndRestoresTheWindow) {
  // The window's own source over the data folder's option file, which lacks the password.
  std::ofstream(data_.AppDataPath() + kServerOptionFileName)
      << "[club]\nhost=127.0.0.1\nport=9\nuser=u\ndatabase=d\n";
  ::chmod((data_.AppDataPath() + kServerOptionFileName).c_str(), 0600);
  TrPro window;
  window.show();
  QApplication::processEvents();
  window.ProcessButton->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("ไม่มีค่า password"))
      << fakes_.Boxes.Log[0].text.toStdString();
  EXPECT_TRUE(window.ProcessButton->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(window.SpeedButton4->isEnabled());
  window.close();
}

}  // namespace
}  // namespace sdb::app
