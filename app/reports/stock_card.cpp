#include "app/reports/stock_card.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/printing/document_layout.h"
#include "app/reports/layout_parts.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {
namespace {

constexpr const char* kMask = "##,###,##0.00";

// The hourglass and no processing button while the card is built, restored on every path.
class TBusyButton {
 public:
  explicit TBusyButton(QPushButton& button) : button_(button) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    button_.setVisible(false);
  }
  ~TBusyButton() {
    button_.setVisible(true);
    QApplication::restoreOverrideCursor();
  }
  TBusyButton(const TBusyButton&) = delete;
  TBusyButton& operator=(const TBusyButton&) = delete;

 private:
  QPushButton& button_;
};

TReportElement Text(std::string name, const QString& caption, double left, double top, double width,
                    TTextAlign align = TTextAlign::kLeft,
                    const QString& family = QStringLiteral("EucrosiaUPC")) {
  return LayoutText(std::move(name), caption, left, top, width, align, family);
}

TReportElement Field(std::string name, std::string field, double left, double width,
                     TTextAlign align = TTextAlign::kLeft) {
  return LayoutField(std::move(name), std::move(field), left, 0.5, width, align);
}

TReportElement Rule(std::string name, double left, double top, double length, bool vertical) {
  return LayoutRule(std::move(name), left, top, length, vertical);
}

constexpr double kRules[] = {28.6, 63.2, 85.7, 109.3, 133.3};

QString Amount(double value) { return FormatReportFloat(kMask, value); }

}  // namespace

TrStock_Card::TrStock_Card(QWidget* parent)
    : TReportWindow("TrStock_Card", "d_stock", TDefaultPeriod::kCurrentMonth, parent) {
  setWindowTitle(QStringLiteral("รายงานสินค้าและวัตถุดิบ "));
  model_ = std::make_unique<TStockCardModel>(*this, Alias());
  ProcessButton->setObjectName("SpeedButton1");
  CloseButton->setObjectName("SpeedButton2");
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setMinimumContentsLength(15);
  SpeedButton3 = new QPushButton(QStringLiteral("พิมพ์"), this);
  SpeedButton3->setObjectName("SpeedButton3");
  Label7 = new QLabel(QStringLiteral("0.00"), this);
  Label7->setObjectName("Label7");
  Label4 = new QLabel(QStringLiteral("0.00"), this);
  Label4->setObjectName("Label4");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(2, new QLabel(QStringLiteral("เลือกรหัสสินค้าที่ต้องการ"), this));
    row->insertWidget(3, ComboBox1);
    row->insertWidget(row->count() - 1, SpeedButton3);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("ยอดยกมา"), this));
  bottom->addWidget(Label7);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("ยอดตงเหลือ"), this));
  bottom->addWidget(Label4);
  static_cast<QVBoxLayout*>(layout())->addLayout(bottom);

  DataSource1->SetDataSet(&model_->Listing());
  // In and out are the running figures of the row (by its AUTO number).
  const auto running = [this](bool in) {
    return [this, in](const TSDBField& field) {
      const TStockRunning r = model_->Running(field.AsLargeInt());
      return r.Shown ? Amount(in ? r.In : r.Out) : QString();
    };
  };
  GridModel->SetColumns({{"INV_NO", QStringLiteral("เลขใบสำคัญ")},
                         {"INV_DATE", QStringLiteral("วันที่")},
                         {"CUST_NAME", QStringLiteral("ชื่อ")},
                         {"PRO_NO", QStringLiteral("รหัสสินค้า")},
                         {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
                         {"AUTO", QStringLiteral("เข้า"), running(true)},
                         {"AUTO", QStringLiteral("ออก"), running(false)},
                         {"PRICE", QStringLiteral("เป็นเงิน"),
                          [](const TSDBField& field) { return Amount(field.AsFloat()); }}});

  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this,
          Guarded([this] { ComboBox1CloseUp(); }));
  connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
  connect(DBGrid1, &QTableView::clicked, this, Guarded([this] { DBGrid1CellClick(); }));

  RunHandler([this] {
    ComboBox1->addItems(model_->ProductList());
    ComboBox1->setCurrentIndex(0);
    model_->ReadPack();
  });
}

TrStock_Card::~TrStock_Card() {
  // A window freed without its close still gives its working table back (a failure there
  // leaves the table to the process's end).
  DropFailure([&] { model_->Close(); });
  DataSource1->SetDataSet(Query1);
}

void TrStock_Card::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the card

void TrStock_Card::SpeedButton1Click() {
  processed_once_ = true;
  RunStockCard();
}

void TrStock_Card::ComboBox1CloseUp() {
  if (processed_once_) RunStockCard();
}

void TrStock_Card::RunStockCard() {
  Label7->setText("0.00");
  Label4->setText("0.00");
  TBusyButton busy(*ProcessButton);
  model_->Run(ComboBox1->currentText(), PickerText(*Picker1), PickerText(*Picker2));
  Label7->setText(model_->BroughtForward().Format(kMask));
  Label4->setText(model_->Closing().Format(kMask));
}

void TrStock_Card::DBGrid1CellClick() {
  TSDBQuery& listing = model_->Listing();
  if (!listing.Active() || listing.RecordCount() == 0) return;
  ComboBox1->setCurrentText(FromCp874(listing.FieldByName("PRO_NO").AsString()));
}

void TrStock_Card::SpeedButton3Click() {
  if (model_->PeriodRows() == 0) return;
  TReportLayout layout;
  BuildLayout(layout);
  // The grid does not follow the layout's walk over the listing.
  DataSource1->SetEnabled(false);
  try {
    InstalledReportSink().Print(layout);
  } catch (...) {
    DataSource1->SetEnabled(true);
    throw;
  }
  DataSource1->SetEnabled(true);
  model_->Listing().First();
}

void TrStock_Card::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, 9.906);
  layout.DataSet = &model_->Listing();
  layout.Title = QStringLiteral("รายงานสินค้าและวัตถุดิบ");
  model_->ReadOffice();
  const QString first_date = model_->FirstDate();

  TReportBand& head = layout.AddBand(TBandKind::kPageHeader, 76.2, "PageHeader");
  head.White = true;
  TReportElement title =
      Text("QRLabel1", QStringLiteral("รายงานสินค้าและวัตถุดิบ"), 36.0, 1, 123.0, TTextAlign::kCenter);
  title.Font.Size = 18;
  title.Font.Bold = true;
  title.Height = 8;
  head.Add(std::move(title));
  head.Add(Text("QRLabel19",
                QStringLiteral("เดือนภาษี  ") + first_date.mid(3, 2) + QStringLiteral("    ปี  ") +
                    first_date.mid(6, 4),
                41.5, 10, 113.8, TTextAlign::kCenter));
  head.Add(Text("QRLabel38", DateToThaiText(DateValue(AppServices().Clock->Today())), 165.6, 9,
                28.0, TTextAlign::kRight, "CordiaUPC"));
  AddPageNumber(head, 164.1, 15);
  // Four lines of 6 mm each side, all above the column heads' box at 47.9 mm.
  head.Add(Text(
      "QRLabel30",
      QStringLiteral("ชื่อผู้ประกอบการ ..........................................................."),
      4.0, 22, 120));
  head.Add(
      Text("QRLabel32", QStringLiteral("ชื่อสถานประกอบการ  ") + model_->OfName(), 4.0, 28, 109.8));
  head.Add(
      Text("QRLabel25", QStringLiteral("เลขประจำตัวผู้เสียภาษี"), 136.8, 22, 55.0, TTextAlign::kCenter));
  head.Add(Text("QRLabel26", model_->OfTaxId(), 136.8, 28, 55.0, TTextAlign::kCenter));
  // The seller's own branch, as on its tax reports and tax invoices.
  head.Add(Text("QRLabel27", SellerBranch(model_->OfNo()), 136.8, 34, 55.0, TTextAlign::kCenter));
  head.Add(Text("QRLabel29", QStringLiteral("ชื่อสินค้า/วัตถุดิบ"), 4.0, 34, 31));
  head.Add(Text("ProName", model_->FirstProName(), 35.7, 34, 88.6));
  head.Add(Text(
      "QRLabel31",
      QStringLiteral(
          "ชนิด/ขนาด   .....................................        ปริมาณนับ    ................."),
      4.0, 40, 130));
  head.Add(Text("ProUnit", model_->FirstProUnit(), 92.3, 39.5, 30));
  TReportElement box;
  box.Name = "HeadBox";
  box.Kind = TElementKind::kShape;
  box.Shape = TShapeKind::kRectangle;
  box.Top = 47.9;
  box.Width = 195.5;
  box.Height = 67.0 - 47.9;
  head.Add(std::move(box));
  // "รับ", "จ่าย" and "คงเหลือ" are parted only below the heading that spans them.
  for (double x : kRules) {
    const double top = x > 63.2 && x < 133.3 ? 57.5 : 47.9;
    head.Add(Rule("HeadRule", x, top, 67.0 - top, true));
  }
  head.Add(Rule("HeadMiddle", 63.2, 57.5, 133.3 - 63.2, false));
  head.Add(Text("QRLabel2", QStringLiteral("เลขใบสำคัญ"), 0.8, 54, 27.3, TTextAlign::kCenter));
  head.Add(Text("QRLabel3", QStringLiteral("วัน เดือน ปี"), 28.6, 54, 34.6, TTextAlign::kCenter));
  head.Add(
      Text("QRLabel4", QStringLiteral("ปริมาณสินค้า วัตถุดิบ"), 63.2, 49.5, 70.1, TTextAlign::kCenter));
  head.Add(Text("QRLabel5", QStringLiteral("รับ"), 63.2, 59.5, 22.5, TTextAlign::kCenter));
  head.Add(Text("QRLabel6", QStringLiteral("จ่าย"), 85.7, 59.5, 23.6, TTextAlign::kCenter));
  head.Add(Text("QRLabel7", QStringLiteral("คงเหลือ"), 109.3, 59.5, 24.0, TTextAlign::kCenter));
  head.Add(Text("QRLabel8", QStringLiteral("หมายเหตุ"), 133.3, 54, 62, TTextAlign::kCenter));
  head.Add(
      Text("QRLabel34", model_->BeginText(), 33.3, 68.5, 29.6, TTextAlign::kCenter, "CordiaUPC"));
  head.Add(Text("QRLabel37", model_->BroughtForward().Format(kMask), 114.0, 68.5, 18.8,
                TTextAlign::kRight, "CordiaUPC"));
  head.Add(Text("QRLabel36", QStringLiteral("ยอดยกมา"), 137.3, 68.5, 40, TTextAlign::kLeft,
                "CordiaUPC"));
  // The brought-forward row only on the first page.
  bool first_header = true;
  head.BeforePrint = [first_header](TReportBand& band, bool&) mutable {
    for (const char* name : {"QRLabel34", "QRLabel37", "QRLabel36"})
      if (TReportElement* e = band.Find(name)) e->Enabled = first_header;
    first_header = false;
  };

  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.1, "Detail");
  detail.White = true;
  detail.Add(Field("InvNo", "INV_NO", 0.8, 27.3));
  detail.Add(Field("InvDate", "INV_DATE", 37.6, 22.0, TTextAlign::kCenter));
  // The amounts end 0.8 mm before the rule on their right, never on it.
  detail.Add(Text("MIn", {}, 67.2, 0.5, 85.7 - 0.8 - 67.2, TTextAlign::kRight, "CordiaUPC"));
  detail.Add(Text("MOut", {}, 90.2, 0.5, 109.3 - 0.8 - 90.2, TTextAlign::kRight, "CordiaUPC"));
  detail.Add(
      Text("MBalance", {}, 113.5, 0.5, 133.3 - 0.8 - 113.5, TTextAlign::kRight, "CordiaUPC"));
  detail.Add(Field("CustName", "CUST_NAME", 137.3, 57.4));
  detail.Elements.back().Font.Family = QStringLiteral("EucrosiaUPC");
  detail.Add(Rule("DetailLeft", 0, 0, 7.1, true));
  for (double x : kRules) detail.Add(Rule("DetailRule", x, 0, 7.1, true));
  detail.Add(Rule("DetailRight", 195.5, 0, 7.1, true));
  TStockCardModel* model = model_.get();
  detail.BeforePrint = [model](TReportBand& band, bool&) {
    const TStockRunning r = model->Running(model->Listing().FieldByName("AUTO").AsLargeInt());
    band.Find("MIn")->Caption = r.Shown ? Amount(r.In) : QString();
    band.Find("MOut")->Caption = r.Shown ? Amount(r.Out) : QString();
    band.Find("MBalance")->Caption =
        r.Shown ? FormatReportFloat("###,###,##0.00", r.Balance) : QString();
  };

  TReportBand& group = layout.AddBand(TBandKind::kGroupHeader, 0, "GroupHeader");
  group.GroupField = "PRO_NO";
  group.Enabled = false;
  TReportBand& footer = layout.AddBand(TBandKind::kGroupFooter, 7.4, "GroupFooter");
  footer.GroupField = "PRO_NO";
  footer.Add(Rule("GroupRule", 0, 0, 195.5, false));
  TReportBand& page_footer = layout.AddBand(TBandKind::kPageFooter, 10.6, "PageFooter");
  page_footer.Add(Rule("FooterRule", 0, 0, 195.5, false));
}

void TrStock_Card::closeEvent(QCloseEvent* event) {
  RunHandler([this] { model_->Close(); });
  TReportWindow::closeEvent(event);
}

void RegisterStockCardWindow() {
  RegisterWindowClass("TrStock_Card", [] { return new TrStock_Card; });
}

}  // namespace sdb::app
