/*
 * Puts a purchase and sales analysis of the products on a grid and on a printable layout. The
 * process button runs the model on Query1 and copies the resulting rows into a Qt item model,
 * while the model keeps the rows and leaves Query1 open on the product list. Printing needs both:
 * the detail band takes a product code from the current Query1 record and looks up its figures in
 * the model, and the quantity sums are added from the model's rows. A layout therefore shows the
 * last processing, not a sort order chosen since.
 */
#include "app/reports/product_budget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "app/platform/format.h"
#include "app/platform/handler_guard.h"
#include "app/platform/text_bridge.h"
#include "app/reports/report_tables.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kMask = "###,###,##0.00";
// One digit place shorter than kMask. The layout uses it for a row's three quantities and for the
// cost and sales totals; the total margin keeps kMask.
constexpr const char* kSumMask = "##,###,##0.00";

QString Shown(const TFixed4Sum& value, const char* mask = kMask) { return value.Format(mask); }

// The six figures of a row, in column order.
std::array<TFixed4Sum, 6> Figures(const TProductBudgetRow& row) {
  // Balance() is in less out, Average() is sales less cost: 10 bought for 500 and 4 sold for 260
  // give 10, 4, 6, 500, 260, -240.
  return {row.in, row.out, row.Balance(), row.aver_in, row.aver_out, row.Average()};
}

// Parallel to Figures(): entry i names the layout element that receives figure i, so both orders
// must change together.
constexpr const char* kFigureNames[] = {"in", "out", "balance", "aver_in", "aver_out", "average"};

}  // namespace

TRproduct_Budget::TRproduct_Budget(QWidget* parent)
    : TReportWindow("TRproduct_Budget", "d_budget", TDefaultPeriod::kToday, parent) {
  setWindowTitle(QStringLiteral("ราคาเฉลี่ยซื้อ - ขาย"));
  move(1, 1);
  Picker1->setVisible(false);
  Picker2->setVisible(false);
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  // Drops whatever the base constructor connected from this button to this window, so that a click
  // runs only the handler below.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            // RunAnalysis returns at once while first_ is true, so an explicit click clears it.
            first_ = false;
            RunAnalysis();
          }));

  RadioGroup2 = new QGroupBox(QStringLiteral("  เรียงลำดับโดย  "), this);
  RadioGroup2->setObjectName("RadioGroup2");
  Orders = new QButtonGroup(this);
  auto* choices = new QHBoxLayout(RadioGroup2);
  const QString captions[] = {QStringLiteral("ชื่อ"), QStringLiteral("รหัส")};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QRadioButton(captions[i], RadioGroup2);
    // The id is what RunAnalysis reads through checkedId(): 1 asks for code order.
    Orders->addButton(button, i);
    choices->addWidget(button);
  }
  SpeedButton2 = new QPushButton(QStringLiteral("&รายงาน"), this);
  SpeedButton2->setObjectName("SpeedButton2");
  Label2 = new QLabel(QStringLiteral("0"), this);
  Label2->setObjectName("Label2");
  // Inserting at count() - 1 places each widget before the row's last item, so the button, the
  // caption, the count and the unit word keep the order in which they are added.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(0, RadioGroup2);
    row->insertWidget(row->count() - 1, SpeedButton2);
    row->insertWidget(row->count() - 1, new QLabel(QStringLiteral("รวม"), this));
    row->insertWidget(row->count() - 1, Label2);
    row->insertWidget(row->count() - 1, new QLabel(QStringLiteral("รายการ"), this));
  }
  connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));

  // The figures are computed per processing, so the grid shows them from its own item model.
  Rows = new QStandardItemModel(0, 8, this);
  Rows->setHorizontalHeaderLabels({QStringLiteral("รหัส"), QStringLiteral("ชื่อสินค้า"),
                                   QStringLiteral("นำเข้า"), QStringLiteral("จำหน่าย"),
                                   QStringLiteral("คงเหลือ"), QStringLiteral("ทุนรวม"),
                                   QStringLiteral("จำหน่ายรวม"), QStringLiteral("ส่วนต่าง")});
  DBGrid1->setModel(Rows);
  // The company name has a query of its own, because Query1 must stay open on the product list for
  // the layout.
  qOffice_ = &Component<TSDBQuery>();
  qOffice_->SetDatabaseName(Alias());
  qOffice_->RequestLive = false;
}

void TRproduct_Budget::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the list

void TRproduct_Budget::FirstActivation() {
  TReportWindow::FirstActivation();
  Orders->button(0)->setChecked(true);
  // Cleared last, so a RunAnalysis call made during the base activation would do nothing.
  first_ = false;
}

void TRproduct_Budget::RunAnalysis() {
  if (first_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor gives the cursor back on every way out, including an engine error thrown by
  // Run.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // Run comes before the old rows are removed: if it throws, the grid and the count still agree
  // with the model, which keeps its previous rows too. With no button checked the id is -1, which
  // gives name order.
  model_.Run(*Query1, Orders->checkedId() == 1 ? TBudgetOrder::kByCode : TBudgetOrder::kByName);
  Rows->removeRows(0, Rows->rowCount());
  for (const TProductBudgetRow& row : model_.Rows()) {
    QList<QStandardItem*> items{new QStandardItem(row.pro_no), new QStandardItem(row.pro_name)};
    for (const TFixed4Sum& figure : Figures(row)) {
      auto* item = new QStandardItem(Shown(figure));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      items.push_back(item);
    }
    Rows->appendRow(items);
  }
  Label2->setText(QString::number(model_.Rows().size()));
}

void TRproduct_Budget::SpeedButton2Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void TRproduct_Budget::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.Title = QStringLiteral("วิเคราะห์สินค้า");
  QString company;
  qOffice_->Close();
  qOffice_->SetSQL("select of_name from tovansys");
  qOffice_->Open();
  // Without a record in tovansys the company name stays blank.
  if (!qOffice_->Eof()) company = FromCp874(qOffice_->Fields(0).AsString());
  qOffice_->Close();

  // The fixed-point counts are added instead of the decimal values, so no rounding enters the
  // sums. The balance then follows by adding the negated count: 120 in and 45 out leave 75.
  TFixed4Sum in, out;
  for (const TProductBudgetRow& row : model_.Rows()) {
    in.AddCount(row.in.Count());
    out.AddCount(row.out.Count());
  }
  TFixed4Sum balance = in;
  balance.AddCount(-out.Count());
  BuildReportTable(layout, *FindReportTable(objectName().toStdString()),
                   {{"company", company},
                    {"sum_in", QString::fromStdString(FloatToStr(in.Value()))},
                    {"sum_out", QString::fromStdString(FloatToStr(out.Value()))},
                    {"sum_balance", QString::fromStdString(FloatToStr(balance.Value()))},
                    {"total_cost", Shown(model_.TotalCost(), kSumMask)},
                    {"total_sales", Shown(model_.TotalSales(), kSumMask)},
                    {"total_margin", Shown(model_.TotalMargin())}});

  // The figures of the row being printed, from the last processing.
  layout.Band("Detail")->BeforePrint = [this](TReportBand& band, bool& /*print*/) {
    // The code is converted just as the model converted it for its index, so the keys compare
    // equal. A code the index lacks prints six zeros.
    const TProductBudgetRow* row = model_.Find(FromCp874(Query1->Fields(0).AsString()));
    const std::array<TFixed4Sum, 6> figures =
        row != nullptr ? Figures(*row) : std::array<TFixed4Sum, 6>{};
    for (int i = 0; i < 6; ++i)
      band.Find(kFigureNames[i])->Caption = Shown(figures[i], i < 3 ? kSumMask : kMask);
  };
}

void RegisterProductBudgetWindow() {
  RegisterWindowClass("TRproduct_Budget", [] { return new TRproduct_Budget; });
}

}  // namespace sdb::app
