#include "app/reports/sales_tax.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/printing/document_layout.h"
#include "app/reports/layout_parts.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The tax month as printed: "มกราคม พ.ศ. 2567"; a month box text that names no month prints
// as typed.
QString TaxPeriod(const QString& month, const QString& year) {
  static const char* const kMonths[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",   "เมษายน",
                                        "พฤษภาคม", "มิถุนายน",  "กรกฎาคม", "สิงหาคม",
                                        "กันยายน",  "ตุลาคม",    "พฤศจิกายน", "ธันวาคม"};
  bool number = false;
  const int m = month.trimmed().toInt(&number);
  const QString name =
      number && m >= 1 && m <= 12 ? QString::fromUtf8(kMonths[m - 1]) : month.trimmed();
  return name + QStringLiteral(" พ.ศ. ") + year.trimmed();
}

}  // namespace

TTaxReportWindow::TTaxReportWindow(const QString& object_name, TTaxSide side, QWidget* parent)
    : TReportWindow(object_name, side == TTaxSide::kSales ? "d_stax" : "d_btax",
                    TDefaultPeriod::kToday, parent),
      model_(side) {
  const bool sales = side == TTaxSide::kSales;
  setWindowTitle(sales ? QStringLiteral(" รายงานภาษีขาย") : QStringLiteral(" รายงานภาษีซื้อ"));
  Picker1->setVisible(false);
  Picker2->setVisible(false);
  ProcessButton->setObjectName("SpeedButton2");
  CloseButton->setObjectName("SpeedButton1");
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  for (int month = 1; month <= 12; ++month)
    ComboBox1->addItem(QString("%1").arg(month, 2, 10, QChar('0')));
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->setEditable(true);
  const QString today = DateToThaiText(DateValue(AppServices().Clock->Today()));
  for (int year = 2539; year <= today.mid(6, 4).toInt(); ++year)
    ComboBox2->addItem(QString::number(year));
  ComboBox1->setCurrentText(today.mid(3, 2));
  ComboBox2->setCurrentText(today.mid(6, 4));
  BitBtn4 = new QPushButton(QStringLiteral("รายงาน"), this);
  BitBtn4->setObjectName("BitBtn4");
  BitBtn4->setEnabled(false);
  Label4 = new QLabel(QStringLiteral("0.00"), this);
  Label4->setObjectName("Label4");
  Label1 = new QLabel(QStringLiteral("0.00"), this);
  Label1->setObjectName("Label1");
  Label6 = new QLabel(QStringLiteral("0.00"), this);
  Label6->setObjectName("Label6");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(0, new QLabel(sales ? QStringLiteral("ภาษีขายเดือน")
                                          : QStringLiteral("ภาษีซื้อเดือน"), this));
    row->insertWidget(1, ComboBox1);
    row->insertWidget(2, new QLabel(QStringLiteral("พ.ศ."), this));
    row->insertWidget(3, ComboBox2);
    row->insertWidget(row->count() - 1, BitBtn4);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("ยอดรวมทั้งหมด"), this));
  bottom->addWidget(Label6);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("รวม"), this));
  bottom->addWidget(Label4);
  bottom->addWidget(Label1);
  static_cast<QVBoxLayout*>(layout())->addLayout(bottom);

  const auto money = [](const TSDBField& field) {
    return FormatReportFloat("###,###,##0.00", field.AsFloat());
  };
  GridModel->SetColumns({{"INV_DATE", sales ? QStringLiteral("วีนที่") : QStringLiteral("วันที่")},
                         {"INV_NO", QStringLiteral("เลขที่")},
                         {"CUST_NAME", QStringLiteral("รายการ")},
                         {"TOTAL", QStringLiteral("มูลค่าสินค้า/บริการ"), money},
                         {"TAX", QStringLiteral("ภาษีมูลค่าเพิ่ม"), money}});

  for (QComboBox* box : {ComboBox1, ComboBox2}) {
    connect(box, qOverload<int>(&QComboBox::activated), this, Guarded([this] { RunReport(); }));
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] { RunReport(); }));
  }
  connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
}

void TTaxReportWindow::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the month

void TTaxReportWindow::SpeedButton2Click() {
  BitBtn4->setEnabled(true);
  processed_ = true;
  RunReport();
}

void TTaxReportWindow::RunReport() {
  if (!processed_) return;
  model_.Run(*Query1, ComboBox1->currentText(), ComboBox2->currentText());
  Label4->setText(model_.Total().Format(TTaxReportModel::kTotalMask));
  Label1->setText(model_.Tax().Format(TTaxReportModel::kTotalMask));
  Label6->setText(model_.Grand().Format(TTaxReportModel::kTotalMask));
}

void TTaxReportWindow::BitBtn4Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void TTaxReportWindow::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.Title = model_.Title();
  // The settings row for the heading.
  TSDBQuery& settings = Component<TSDBQuery>();
  settings.SetDatabaseName(Alias());
  settings.RequestLive = false;
  settings.SetSQL("select * from tovansys");
  settings.Open();
  const QString of_name = FromCp874(settings.FieldByName("OF_NAME").AsString());
  const QString of_taxid = FromCp874(settings.FieldByName("OF_TAXID").AsString());
  const QString of_no = FromCp874(settings.FieldByName("OF_NO").AsString());
  settings.Close();

  TReportBand& head = layout.AddBand(TBandKind::kPageHeader, 37.6, "PageHeader");
  head.White = true;
  head.Add(LayoutText("Title", model_.Title(), 0, 0, 195.9, TTextAlign::kCenter,
                      QStringLiteral("EucrosiaUPC"), 20, true));
  head.Elements.back().Height = 9;
  head.Add(LayoutText("Note", QStringLiteral("(ใช้อ้างอิงเท่านั้น ไม่สามารถยื่นหน่วยราชการโดยตรงได้)"),
                      65.6, 9, 90, TTextAlign::kLeft, QStringLiteral("EucrosiaUPC"), 12));
  head.Add(LayoutText("OfNameCaption", QStringLiteral("ชื่อสถานประกอบการ"), 1.9, 16, 35,
                      TTextAlign::kLeft, QStringLiteral("EucrosiaUPC"), 14, true));
  head.Add(LayoutText("OfName", of_name, 37.8, 16, 130));
  head.Add(LayoutText("OfTaxIdCaption", QStringLiteral("เลขประจำตัวผู้เสียภาษี"), 1.9, 23, 35,
                      TTextAlign::kLeft, QStringLiteral("EucrosiaUPC"), 14, true));
  head.Add(LayoutText("OfTaxId", of_taxid, 37.8, 23, 60));
  // Every page says whose tax month it is: the period, and the seller's branch by its tax id.
  head.Add(LayoutText("OfBranch", SellerBranch(of_no), 100.0, 23, 60));
  head.Add(LayoutText("PeriodCaption", QStringLiteral("เดือนภาษี"), 1.9, 30, 35,
                      TTextAlign::kLeft, QStringLiteral("EucrosiaUPC"), 14, true));
  head.Add(LayoutText("Period", TaxPeriod(ComboBox1->currentText(), ComboBox2->currentText()),
                      37.8, 30, 100));
  AddPageNumber(head, 166.0, 23);

  TReportBand& columns = layout.AddBand(TBandKind::kColumnHeader, 14.0, "ColumnHeader");
  columns.White = true;
  columns.Add(LayoutRule("ColumnTop", 0, 0.5, 195.9, false));
  const struct {
    const char* name;
    const char* caption;
    double left;
  } heads[] = {{"HeadDate", "วัน/เดือน/ปี", 2.4}, {"HeadNo", "เลขใบสำคัญ", 27.8},
               {"HeadName", "รายการ", 53.4}, {"HeadTotal", "มูลค่าสินค้า/บริการ", 132.0},
               {"HeadTax", "ภาษีมูลค่าเพิ่ม", 169.9}};
  for (const auto& h : heads)
    columns.Add(LayoutText(h.name, QString::fromUtf8(h.caption), h.left, 4, 30, TTextAlign::kLeft,
                           QStringLiteral("EucrosiaUPC"), 16, true));
  columns.Add(LayoutRule("ColumnBottom", 0, 13.0, 195.9, false));

  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 6.6, "Detail");
  detail.White = true;
  detail.Add(LayoutField("InvDate", "INV_DATE", 0.3, 0.3, 23.5, TTextAlign::kCenter));
  detail.Add(LayoutField("InvNo", "INV_NO", 25.4, 0.3, 25.7, TTextAlign::kCenter));
  detail.Add(LayoutField("CustName", "CUST_NAME", 53.2, 0.3, 78.1));
  detail.Add(LayoutField("Total", "TOTAL", 133.9, 0.3, 29.9, TTextAlign::kRight, "##,###,##0.00"));
  detail.Add(LayoutField("Tax", "TAX", 167.2, 0.3, 25.9, TTextAlign::kRight, "##,###,##0.00"));
  for (TReportElement& e : detail.Elements) e.Font.Family = QStringLiteral("EucrosiaUPC");

  TReportBand& footer = layout.AddBand(TBandKind::kPageFooter, 10.6, "PageFooter");
  footer.White = true;
  footer.Add(LayoutRule("FooterTop", 0, 0.5, 195.9, false));
  // The footer's amounts as every amount prints, one digit before the point at least (the
  // labels under the grid keep their two).
  constexpr const char* kAmountMask = "##,###,##0.00";
  footer.Add(LayoutText("GrandLine",
                        QStringLiteral("ยอดรวมทั้งสิ้น : ") + model_.Grand().Format(kAmountMask) +
                            QStringLiteral(" บาท"),
                        4.2, 2.5, 99.7));
  footer.Add(LayoutText("SumCaption", QStringLiteral("รวม"), 120.9, 2.5, 12, TTextAlign::kLeft,
                        QStringLiteral("EucrosiaUPC"), 16, true));
  footer.Add(LayoutText("TotalSum", model_.Total().Format(kAmountMask), 133.9, 2.5, 29.6,
                        TTextAlign::kRight));
  footer.Add(LayoutText("TaxSum", model_.Tax().Format(kAmountMask), 166.7, 2.5, 27.3,
                        TTextAlign::kRight));
  footer.Add(LayoutRule("FooterBottom", 0, 10.0, 195.9, false));
}

TsTax::TsTax(QWidget* parent) : TTaxReportWindow("TsTax", TTaxSide::kSales, parent) {}
TbTax::TbTax(QWidget* parent) : TTaxReportWindow("TbTax", TTaxSide::kPurchases, parent) {}

void RegisterTaxReportWindows() {
  RegisterWindowClass("TsTax", [] { return new TsTax; });
  RegisterWindowClass("TbTax", [] { return new TbTax; });
}

}  // namespace sdb::app
