/*
 * Serves the sales tax and the purchase tax window from one class, with the side given at
 * construction choosing captions, connection alias and model. A month box and a year box stand in
 * for the frame's date pickers. The processing button opens the way for RunReport, which passes
 * both texts to the model and writes its three sums; after that a change in either box runs the
 * month again. The printed report combines the rows in Query1 and the model's sums with a heading
 * read from the settings table.
 */
#include "app/reports/sales_tax.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/printing/document_layout.h"
#include "app/reports/report_tables.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The tax month as printed: "มกราคม พ.ศ. 2567"; a month box text that names no month prints
// as typed.
QString TaxPeriod(const QString& month, const QString& year) {
  static const char* const kMonths[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",    "เมษายน",
                                        "พฤษภาคม", "มิถุนายน",  "กรกฎาคม",  "สิงหาคม",
                                        "กันยายน",  "ตุลาคม",   "พฤศจิกายน", "ธันวาคม"};
  bool number = false;
  // The text is read as a decimal number, so 07 gives 7 and picks kMonths[6], กรกฎาคม, while 13
  // fails the range test and prints as 13.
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
  // The frame creates the pickers for every report; here the tax month comes from the two boxes
  // instead.
  Picker1->setVisible(false);
  Picker2->setVisible(false);
  ProcessButton->setObjectName("SpeedButton2");
  CloseButton->setObjectName("SpeedButton1");
  // Removes the connections from this signal to the window, so that a click runs SpeedButton2Click
  // and not the frame's processing, for which StatementLines gives no statement.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  // Two digits with a leading zero, the same form as the month cut from today's date below.
  for (int month = 1; month <= 12; ++month)
    ComboBox1->addItem(QString("%1").arg(month, 2, 10, QChar('0')));
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->setEditable(true);
  // The text is dd/mm/yyyy with a Buddhist-era year: 15/08/2567 gives month 08 from position 3 and
  // year 2567 from position 6.
  const QString today = DateToThaiText(DateValue(AppServices().Clock->Today()));
  // The list ends at the current year; as the box is editable, another year can still be typed.
  for (int year = 2539; year <= today.mid(6, 4).toInt(); ++year)
    ComboBox2->addItem(QString::number(year));
  ComboBox1->setCurrentText(today.mid(3, 2));
  ComboBox2->setCurrentText(today.mid(6, 4));
  BitBtn4 = new QPushButton(QStringLiteral("รายงาน"), this);
  BitBtn4->setObjectName("BitBtn4");
  // Stays disabled until the first processing, so that no report is asked for before Query1 has a
  // result.
  BitBtn4->setEnabled(false);
  Label4 = new QLabel(QStringLiteral("0.00"), this);
  Label4->setObjectName("Label4");
  Label1 = new QLabel(QStringLiteral("0.00"), this);
  Label1->setObjectName("Label1");
  Label6 = new QLabel(QStringLiteral("0.00"), this);
  Label6->setObjectName("Label6");
  // The first four positions put the month and year before the frame's own buttons; count() - 1
  // then puts the report button before the last item of the row.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(
        0, new QLabel(sales ? QStringLiteral("ภาษีขายเดือน") : QStringLiteral("ภาษีซื้อเดือน"), this));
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
    // activated covers a pick from the list and editingFinished a typed text, which is taken on
    // Return or when the focus leaves the box. Before the first processing RunReport ignores both.
    connect(box, qOverload<int>(&QComboBox::activated), this, Guarded([this] { RunReport(); }));
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] { RunReport(); }));
  }
  connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
}

void TTaxReportWindow::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the month

void TTaxReportWindow::SpeedButton2Click() {
  BitBtn4->setEnabled(true);
  // Set before RunReport, which returns at once without it. Nothing here sets it back, so later
  // changes in the boxes run immediately.
  processed_ = true;
  RunReport();
}

void TTaxReportWindow::RunReport() {
  if (!processed_) return;
  // The box texts go to the model as they stand; the labels are written only after the run, so an
  // error leaves them as they were.
  model_.Run(*Query1, ComboBox1->currentText(), ComboBox2->currentText());
  Label4->setText(model_.Total().Format(TTaxReportModel::kTotalMask));
  Label1->setText(model_.Tax().Format(TTaxReportModel::kTotalMask));
  Label6->setText(model_.Grand().Format(TTaxReportModel::kTotalMask));
}

void TTaxReportWindow::BitBtn4Click() {
  TReportLayout layout;
  BuildLayout(layout);
  // The preview is modal, so the local layout lives until it closes.
  PreviewLayout(layout);
}

void TTaxReportWindow::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.Title = model_.Title();
  // The settings row for the heading.
  TSDBQuery& settings = Component<TSDBQuery>();
  // Uses the window's own connection through its alias. Query1 is left alone because the layout
  // prints from its open result.
  settings.SetDatabaseName(Alias());
  settings.RequestLive = false;
  settings.SetSQL("select * from tovansys");
  settings.Open();
  const QString of_name = FromCp874(settings.FieldByName("OF_NAME").AsString());
  const QString of_taxid = FromCp874(settings.FieldByName("OF_TAXID").AsString());
  const QString of_no = FromCp874(settings.FieldByName("OF_NO").AsString());
  // The three texts have been copied into strings by now, so the settings query need not stay open
  // while the report is previewed.
  settings.Close();
  // The footer's amounts as every amount prints, one digit before the point at least (the
  // labels under the grid keep their two).
  constexpr const char* kAmountMask = "##,###,##0.00";
  // The object name, TsTax or TbTax, selects the table definition, so each side prints its own
  // table. The keys on the left are the names under which that definition finds its texts.
  BuildReportTable(layout, *FindReportTable(objectName().toStdString()),
                   {{"title", model_.Title()},
                    {"of_name", of_name},
                    {"of_taxid", of_taxid},
                    // Every page says whose tax month it is: the period, and the seller's branch.
                    {"of_branch", SellerBranch(of_no)},
                    {"period", TaxPeriod(ComboBox1->currentText(), ComboBox2->currentText())},
                    {"grand_line", QStringLiteral("ยอดรวมทั้งสิ้น : ") +
                                       model_.Grand().Format(kAmountMask) + QStringLiteral(" บาท")},
                    {"total_sum", model_.Total().Format(kAmountMask)},
                    {"tax_sum", model_.Tax().Format(kAmountMask)}});
}

// The name passed here becomes the object name, which BuildLayout needs to find the report table.
TsTax::TsTax(QWidget* parent) : TTaxReportWindow("TsTax", TTaxSide::kSales, parent) {}
TbTax::TbTax(QWidget* parent) : TTaxReportWindow("TbTax", TTaxSide::kPurchases, parent) {}

void RegisterTaxReportWindows() {
  RegisterWindowClass("TsTax", [] { return new TsTax; });
  RegisterWindowClass("TbTax", [] { return new TbTax; });
}

}  // namespace sdb::app
