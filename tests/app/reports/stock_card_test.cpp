// Labels: reports
// The stock card on a creator-made data folder: both period ends inside, the day before brought
// forward, the listing in date order across two months, the computed columns by PACK, a
// 13-character code kept whole, a run again seeing every change made since the last, two cards
// at once, the printed card and no print without period rows.
#include "app/reports/stock_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/reports/stock_card_model.h"
#include "engine/access/query/query.h"
#include "engine/storage/core/sdb_exception.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::AddHeader;
using report_testing::AddLine;

constexpr const char* kCode = "8850000000013";  // an EAN-13 code: wider than ten characters

class StockCardTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    Sql("update tovansys set PACK = '1', OF_NAME = 'สโมสร', OF_TAXID = '0105500000001'");
    struct Move {
      const char *no, *date;
      double qty;
    } moves[] = {
        {"PURV4000001", "24/01/2567", 10},  // the day before the period: brought forward
        {"SALV2000001", "20/01/2567", 3},   // brought forward out
        {"PURV4000002", "25/01/2567", 5},   // the first day
        {"XXXX9000001", "28/01/2567", 4},   // another digit: listed, counted nowhere
        {"SALN1000002", "01/02/2567", 2},
        {"SALV2000003", "05/02/2567", 1},   // the last day
        {"SALV2000004", "06/02/2567", 100},  // after the period
    };
    for (const Move& m : moves) {
      const bool purchase = m.no[4] == '4';
      const char* head = purchase ? "order0" : "invoice";
      AddHeader(data_, head, {m.no, m.date, "ร้าน \"ดี\"", 0, 0, 0});
      AddLine(data_, purchase ? "order1" : "invoice1", m.no, kCode, "น้ำดื่ม", m.qty, m.qty * 10);
    }
    // A credit-note line: its number's digit "2" counts it out, its stock code notwithstanding.
    Sql("update invoice1 set STK_POST = 8 where INV_NO = 'SALV2000003'");
  }
  void Sql(const QString& sql) { report_testing::Sql(data_, sql); }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

// The listing as "number in/out/balance" words; a line without computed columns shows "-".
std::string ListingOf(TStockCardModel& model) {
  std::string text;
  TSDBQuery& q = model.Listing();
  for (q.First(); !q.Eof(); q.Next()) {
    const TStockRunning r = model.Running(q.FieldByName("AUTO").AsLargeInt());
    text += (text.empty() ? "" : " ") + q.FieldByName("INV_NO").AsString();
    text += r.Shown ? QString(" %1/%2/%3").arg(r.In).arg(r.Out).arg(r.Balance).toStdString()
                    : std::string(" -");
  }
  q.First();
  return text;
}

TEST_F(StockCardTest, CardByPackInDateOrderWithBroughtForward) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "d_stock", {data_.DatabaseFile(), 16, true});
  TStockCardModel model(owner, db.DatabaseName());
  model.ReadPack();
  EXPECT_EQ(model.Pack(), "1");
  EXPECT_EQ(model.ProductList(), QStringList({"", kCode}));

  const struct {
    const char* pack;
    const char* listing;
  } cases[] = {
      {"1", "PURV4000002 5/0/12 XXXX9000001 - SALN1000002 0/2/10 SALV2000003 0/1/9"},
      {"0", "PURV4000002 5/5/0 XXXX9000001 4/4/0 SALN1000002 2/2/0 SALV2000003 1/1/0"},
      {"x", "PURV4000002 - XXXX9000001 - SALN1000002 - SALV2000003 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pack);
    model.SetPack(c.pack);
    model.Run(QString(" %1 ").arg(kCode), "25/01/2567", "05/02/2567");
    EXPECT_EQ(ListingOf(model), c.listing);
    EXPECT_EQ(model.BroughtForward().Format("##,###,##0.00"), "7.00");
    EXPECT_EQ(model.Closing().Format("##,###,##0.00"), "9.00");
    EXPECT_EQ(model.PeriodRows(), 4);
  }
  // The code is kept whole in the working table.
  EXPECT_EQ(model.Listing().FieldByName("PRO_NO").AsString(), kCode);

  // Every movement before the period: an empty listing with its balance in both figures.
  model.Run(kCode, "07/02/2567", "28/02/2567");
  EXPECT_EQ(ListingOf(model), "");
  EXPECT_EQ(model.BroughtForward().Format("##,###,##0.00"), "-91.00");
  EXPECT_EQ(model.Closing().Format("##,###,##0.00"), "-91.00");
  // No product: nothing at all.
  model.Run("", "25/01/2567", "05/02/2567");
  EXPECT_EQ(model.PeriodRows(), 0);
  EXPECT_EQ(model.Closing().Format("##,###,##0.00"), "0.00");
  model.Close();
}

// The card's statements stay prepared from one processing to the next: each run sees what this
// connection and another changed meanwhile, rows and columns alike, and a column dropped
// under it fails the run instead of showing what was there.
TEST_F(StockCardTest, ARunAgainSeesEveryChangeMadeSinceTheLast) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "d_stock", {data_.DatabaseFile(), 16, true});
  TStockCardModel model(owner, db.DatabaseName());
  model.SetPack("1");
  const auto run = [&model] {
    model.Run(kCode, "25/01/2567", "05/02/2567");
    return ListingOf(model) + " bf " + model.BroughtForward().Format("0.00").toStdString() +
           " closing " + model.Closing().Format("0.00").toStdString();
  };
  const std::string first =
      "PURV4000002 5/0/12 XXXX9000001 - SALN1000002 0/2/10 SALV2000003 0/1/9 bf 7.00 closing "
      "9.00";
  EXPECT_EQ(run(), first);
  EXPECT_EQ(run(), first);

  // Another connection adds, changes and deletes lines, inside the period and before it.
  AddHeader(data_, "order0", {"PURV4000005", "29/01/2567", "ร้าน", 0, 0, 0});
  AddLine(data_, "order1", "PURV4000005", kCode, "น้ำดื่ม", 3, 30);
  report_testing::SqlAll(data_, {"update invoice1 set PRO_QTY = 6 where INV_NO = 'SALN1000002'",
                                 "delete from invoice1 where INV_NO = 'SALV2000003'",
                                 "delete from invoice1 where INV_NO = 'SALV2000001'"});
  EXPECT_EQ(run(),
            "PURV4000002 5/0/15 XXXX9000001 - PURV4000005 3/0/18 SALN1000002 0/6/12 bf 10.00 "
            "closing 12.00");

  // This connection changes a line.
  TSDBQuery& change = owner.Create<TSDBQuery>();
  change.SetDatabaseName(db.DatabaseName());
  change.SetSQL("update order1 set PRO_QTY = 1 where INV_NO = 'PURV4000005'");
  change.ExecSQL();
  const std::string changed =
      "PURV4000002 5/0/15 XXXX9000001 - PURV4000005 1/0/16 SALN1000002 0/6/10 bf 10.00 closing "
      "10.00";
  EXPECT_EQ(run(), changed);

  // Another connection indexes a column the card reads: the same card.
  Sql("create index IX_ORDER1_QTY on order1 (PRO_QTY)");
  EXPECT_EQ(run(), changed);
  model.Listing().First();
  EXPECT_EQ(model.Listing().FieldByName("PRO_UNIT").AsString(), ToCp874(QStringLiteral("ชิ้น")));

  // A column the card lists is dropped, then added again empty: the run in between fails,
  // the one after shows the new, empty column.
  Sql("alter table order1 drop (PRO_UNIT)");
  EXPECT_THROW(run(), ESDBException);
  Sql("alter table order1 add (PRO_UNIT string(10))");
  EXPECT_EQ(run(), changed);
  model.Listing().First();
  EXPECT_EQ(model.Listing().FieldByName("INV_NO").AsString(), "PURV4000002");
  EXPECT_EQ(model.Listing().FieldByName("PRO_UNIT").AsString(), "");
  model.Close();
}

// On a file as the data-file creator makes it, with no setting touched: a purchase is "in"
// and a sale "out", never both.
class NewFileStockCardTest : public testing::TDataFolderTest {};

TEST_F(NewFileStockCardTest, APurchaseIsInAndASaleOut) {
  AddHeader(data_, "order0", {"BUYV4000001", "02/02/2567", "ผู้ขาย", 0, 0, 0});
  AddLine(data_, "order1", "BUYV4000001", kCode, "น้ำดื่ม", 5, 50);
  AddHeader(data_, "invoice", {"SALV2000001", "03/02/2567", "ลูกค้า", 0, 0, 0});
  AddLine(data_, "invoice1", "SALV2000001", kCode, "น้ำดื่ม", 2, 20);
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "d_stock", {data_.DatabaseFile(), 16, true});
  TStockCardModel model(owner, db.DatabaseName());
  model.ReadPack();
  model.Run(kCode, "01/02/2567", "28/02/2567");
  EXPECT_EQ(ListingOf(model), "BUYV4000001 5/0/5 SALV2000001 0/2/3");
  model.Close();
}

TEST_F(StockCardTest, TwoWindowsPrintTheirCardsAndNothingWithoutPeriodRows) {
  fakes_.Clock.Time = QDateTime(QDate(2024, 2, 10), QTime(9, 0));
  TrStock_Card one;
  auto two = std::make_unique<TrStock_Card>();
  EXPECT_EQ(TReportWindow::PickerText(*one.Picker1), "01/02/2567");
  EXPECT_NE(one.Model().TableName(), two->Model().TableName());
  ASSERT_EQ(one.ComboBox1->count(), 2);

  // Before the first processing a pick in the list runs nothing.
  one.ComboBox1->setCurrentIndex(1);
  one.ComboBox1CloseUp();
  EXPECT_EQ(one.GridModel->rowCount(), 0);
  for (TrStock_Card* w : {&one, two.get()}) {
    TReportWindow::SetPicker(*w->Picker1, "25/01/2567");
    TReportWindow::SetPicker(*w->Picker2, "05/02/2567");
    w->ComboBox1->setCurrentText(kCode);
    w->ProcessButton->click();
  }
  EXPECT_EQ(one.Label7->text(), "7.00");
  EXPECT_EQ(one.Label4->text(), "9.00");
  EXPECT_FALSE(one.ProcessButton->isHidden());
  two->close();
  two.reset();  // its table dropped; this window's table stays
  ASSERT_EQ(one.GridModel->rowCount(), 4);
  EXPECT_EQ(one.GridModel->index(0, 0).data().toString(), "PURV4000002");
  EXPECT_EQ(one.GridModel->index(0, 5).data().toString(), "5.00");
  EXPECT_EQ(one.GridModel->index(2, 6).data().toString(), "2.00");

  // Scrolled to the last row first: the print still starts from the first line.
  one.Model().Listing().Last();
  one.SpeedButton3->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPrint);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("MBalance"),
            std::vector<QString>({"12.00", "", "10.00", "9.00"}));
  EXPECT_EQ(pages.AllTexts("QRLabel37"), std::vector<QString>({"7.00"}));
  EXPECT_EQ(pages.AllTexts("QRLabel19"), std::vector<QString>({"เดือนภาษี  01    ปี  2567"}));
  EXPECT_EQ(pages.AllTexts("QRLabel38"), std::vector<QString>({"10/02/2567"}));

  QTemporaryDir dir;
  const QString pdf = dir.filePath("card.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  const QString text = report_testing::PdfText(pdf);
  for (const char* word : {"PURV4000002", "SALV2000003", "12.00", "10.00", "9.00", "7.00"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;

  // A period with no movement prints nothing, though a balance is brought forward.
  TReportWindow::SetPicker(*one.Picker1, "07/02/2567");
  one.ComboBox1->setCurrentIndex(1);
  one.ComboBox1CloseUp();
  EXPECT_EQ(one.Label7->text(), "-91.00");
  one.SpeedButton3->click();
  EXPECT_EQ(sink_.Runs.size(), 1u);
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(StockCardTest, AnEngineErrorGivesBackTheButtonAndTheCursor) {
  TrStock_Card window;
  Sql("drop table order1");
  window.ComboBox1->setCurrentText(kCode);
  window.ProcessButton->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_FALSE(window.ProcessButton->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window.Label4->text(), "0.00");
}

}  // namespace
}  // namespace sdb::app
