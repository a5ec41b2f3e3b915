#include "app/reports/best_sale.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/reports/layout_parts.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {
constexpr const char* kMask = "###,###,##0.00";
}

TBestSaleWindow::TBestSaleWindow(const QString& object_name, TBestSide side, QWidget* parent)
    : TReportWindow(object_name, side == TBestSide::kSale ? "d_bsale" : "d_bbuy",
                    TDefaultPeriod::kToday, parent),
      model_(side) {
  const bool sale = side == TBestSide::kSale;
  setWindowTitle(sale ? QStringLiteral(" สินค้าขายมาก") : QStringLiteral(" สินค้าที่ซื้อมาก"));
  move(2, 15);
  Picker1->setVisible(false);
  Picker2->setVisible(false);
  ProcessButton->setObjectName("SpeedButton3");
  CloseButton->setObjectName("SpeedButton1");
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { RunListing(); }));

  RadioGroup1 = new QGroupBox(QStringLiteral("  จัดเรียงลำดับโดย  "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  Orders = new QButtonGroup(this);
  auto* choices = new QHBoxLayout(RadioGroup1);
  const QString captions[] = {QStringLiteral("จำนวนสินค้า"), QStringLiteral("มูลค่าสินค้า"),
                              QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า")};
  for (int i = 0; i < model_.OrderChoices(); ++i) {
    auto* button = new QRadioButton(captions[i], RadioGroup1);
    Orders->addButton(button, i);
    choices->addWidget(button);
  }
  SpeedButton2 = new QPushButton(QStringLiteral("รายงาน"), this);
  SpeedButton2->setObjectName("SpeedButton2");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(0, RadioGroup1);
    row->insertWidget(row->count() - 1, SpeedButton2);
  }
  const auto figure = [](const TSDBField& field) { return FormatReportFloat(kMask, field.AsFloat()); };
  GridModel->SetColumns(
      {{"PRO_NO", QStringLiteral("รหัสสินค้า")},
       {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
       {"S_QTY", sale ? QStringLiteral("จำนวนที่ขาย") : QStringLiteral("จำนวนที่ซื้อ"), figure},
       {"S_PRICE", QStringLiteral("เป็นเงิน"), figure}});
  connect(Orders, &QButtonGroup::idClicked, this, Guarded([this] { RunListing(); }));
  connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
  // The first order, listed at once.
  Orders->button(0)->setChecked(true);
  RunHandler([this] { RunListing(); });
}

void TBestSaleWindow::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the list

void TBestSaleWindow::ChooseOrder(int index) {
  if (QAbstractButton* button = Orders->button(index)) button->click();
}

void TBestSaleWindow::RunListing() { model_.Run(*Query1, Orders->checkedId()); }

void TBestSaleWindow::SpeedButton2Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void TBestSaleWindow::BuildLayout(TReportLayout& layout) {
  const bool sale = model_.Side() == TBestSide::kSale;
  PrepareLayout(layout);
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, 5.08);
  const QString title = sale ? QStringLiteral("รายงานขายสินค้า") : QStringLiteral("รายงานซื้อสินค้า");
  layout.Title = title;
  const QString bold_family = QStringLiteral("EucrosiaUPC");

  TReportBand& head = layout.AddBand(TBandKind::kPageHeader, 29.4, "PageHeader");
  head.White = true;
  head.Add(LayoutText("Title", title, 88.1, 1, 60, TTextAlign::kLeft, bold_family, 18, true));
  head.Elements.back().Height = 8;
  TReportElement date;
  date.Name = "PrintDate";
  date.Kind = TElementKind::kSysData;
  date.Sys = TSysData::kDate;
  date.Left = 160.0;
  date.Top = 10;
  date.Width = 35;
  date.Height = 6;
  date.Alignment = TTextAlign::kRight;
  head.Add(std::move(date));
  head.Add(LayoutRule("HeadTop", 0, 17, 205.7, false));
  head.Add(LayoutText("HeadNo", QStringLiteral("ที่"), 9.8, 20, 10, TTextAlign::kLeft, bold_family,
                      14, true));
  head.Add(LayoutText("HeadCode", QStringLiteral("รหัสสินค้า"), 20.9, 20, 20, TTextAlign::kLeft,
                      bold_family, 14, true));
  head.Add(LayoutText("HeadName", QStringLiteral("ชื่อสินค้า"), 42.9, 20, 40, TTextAlign::kLeft,
                      bold_family, 14, true));
  head.Add(LayoutText("HeadQty", sale ? QStringLiteral("จำนวนขาย") : QStringLiteral("จำนวนซื้อ"),
                      128.2, 20, 20, TTextAlign::kRight, bold_family, 14, true));
  head.Add(LayoutText("HeadAmount", QStringLiteral("รวมเงิน"), 164.4, 20, 20, TTextAlign::kRight,
                      bold_family, 14, true));
  head.Add(LayoutRule("HeadBottom", 0, 28, 205.7, false));

  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.1, "Detail");
  detail.White = true;
  TReportElement number;
  number.Name = "LineNo";
  number.Kind = TElementKind::kSysData;
  number.Sys = TSysData::kDetailNo;
  number.Left = 5.8;
  number.Top = 0.5;
  number.Width = 10.6;
  number.Height = 6;
  number.Alignment = TTextAlign::kCenter;
  detail.Add(std::move(number));
  detail.Add(LayoutField("ProNo", "PRO_NO", 16.7, 0.5, 24.6, TTextAlign::kCenter));
  detail.Add(LayoutField("ProName", "PRO_NAME", 42.9, 0.5, 75.9));
  detail.Add(LayoutField("SQty", "S_QTY", 146.1, 0.5, 24.1, TTextAlign::kRight, kMask));
  detail.Add(LayoutField("SPrice", "S_PRICE", 175.2, 0.5, 22.0, TTextAlign::kRight, kMask));

  TReportBand& summary = layout.AddBand(TBandKind::kSummary, 10.3, "Summary");
  summary.White = true;
  summary.Add(LayoutRule("SummaryTop", 0, 0.5, 205.7, false));
  summary.Add(LayoutText("SumCaption", QStringLiteral("รวม"), 135.0, 2.5, 20, TTextAlign::kRight,
                         bold_family, 14, true));
  summary.Add(LayoutText("Total", model_.Total().Format(kMask), 171.4, 2.5, 25.4,
                         TTextAlign::kRight, QStringLiteral("CordiaUPC")));
  summary.Add(LayoutRule("SummaryBottom", 0, 9.5, 205.7, false));

  TReportBand& footer = layout.AddBand(TBandKind::kPageFooter, 10.6, "PageFooter");
  footer.Add(LayoutRule("FooterRule", 0, 0.5, 205.7, false));
  AddPageNumber(footer, 170, 2);
}

TBest_Sale::TBest_Sale(QWidget* parent) : TBestSaleWindow("TBest_Sale", TBestSide::kSale, parent) {}
TBest_Buy::TBest_Buy(QWidget* parent) : TBestSaleWindow("TBest_Buy", TBestSide::kBuy, parent) {}

void RegisterBestSaleWindows() {
  RegisterWindowClass("TBest_Sale", [] { return new TBest_Sale; });
  RegisterWindowClass("TBest_Buy", [] { return new TBest_Buy; });
}

}  // namespace sdb::app
