/*
 * Builds the two product-ranking windows from one class whose side, sale or purchase, picks the
 * captions, the column titles and the number of order choices. The constructor adds its order
 * buttons and preview button to the row the base window laid out, then runs the list once. Later
 * order clicks and presses of ProcessButton come back through RunListing, which hands Query1 and
 * the checked order to the model. The preview takes its total from the model, as the last run left
 * it.
 */
#include "app/reports/best_sale.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/reports/report_tables.h"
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
  // The model's statement has no date condition, so these pickers would change nothing in the
  // list.
  Picker1->setVisible(false);
  Picker2->setVisible(false);
  ProcessButton->setObjectName("SpeedButton3");
  CloseButton->setObjectName("SpeedButton1");
  // Drops whatever the base connected from this signal to this window, so that one press runs
  // RunListing alone. It has to stand before the connect below, which it would otherwise undo.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { RunListing(); }));

  RadioGroup1 = new QGroupBox(QStringLiteral("  จัดเรียงลำดับโดย  "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  Orders = new QButtonGroup(this);
  auto* choices = new QHBoxLayout(RadioGroup1);
  const QString captions[] = {QStringLiteral("จำนวนสินค้า"), QStringLiteral("มูลค่าสินค้า"),
                              QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า")};
  // The index becomes the button's id and later the model's order number, so the captions must
  // keep the order of the model's choices. Purchases have 2 choices and so show only quantity and
  // amount.
  for (int i = 0; i < model_.OrderChoices(); ++i) {
    auto* button = new QRadioButton(captions[i], RadioGroup1);
    Orders->addButton(button, i);
    choices->addWidget(button);
  }
  SpeedButton2 = new QPushButton(QStringLiteral("รายงาน"), this);
  SpeedButton2->setObjectName("SpeedButton2");
  // The last position is counted after the group went in: a row of 3 items becomes 4, and
  // SpeedButton2 goes in at 3, just ahead of the last item.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(0, RadioGroup1);
    row->insertWidget(row->count() - 1, SpeedButton2);
  }
  const auto figure = [](const TSDBField& field) {
    return FormatReportFloat(kMask, field.AsFloat());
  };
  GridModel->SetColumns(
      {{"PRO_NO", QStringLiteral("รหัสสินค้า")},
       {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
       {"S_QTY", sale ? QStringLiteral("จำนวนที่ขาย") : QStringLiteral("จำนวนที่ซื้อ"), figure},
       {"S_PRICE", QStringLiteral("เป็นเงิน"), figure}});
  connect(Orders, &QButtonGroup::idClicked, this, Guarded([this] { RunListing(); }));
  connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
  // The first order, listed at once.
  Orders->button(0)->setChecked(true);
  // Checking a button from code does not emit idClicked, so the first list needs its own run. It
  // comes last because it reads the checked id.
  RunHandler([this] { RunListing(); });
}

void TBestSaleWindow::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the list

void TBestSaleWindow::ChooseOrder(int index) {
  // An index without a button is ignored, such as 2 in the purchase window.
  if (QAbstractButton* button = Orders->button(index)) button->click();
}

// With no button checked the id is -1, which the model turns into order 0.
void TBestSaleWindow::RunListing() { model_.Run(*Query1, Orders->checkedId()); }

void TBestSaleWindow::SpeedButton2Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void TBestSaleWindow::BuildLayout(TReportLayout& layout) {
  const bool sale = model_.Side() == TBestSide::kSale;
  PrepareLayout(layout);
  const QString title = sale ? QStringLiteral("รายงานขายสินค้า") : QStringLiteral("รายงานซื้อสินค้า");
  layout.Title = title;
  // The object name is the key of the report table, and the result is used without a null test, so
  // a renamed window needs its table renamed too.
  BuildReportTable(layout, *FindReportTable(objectName().toStdString()),
                   {{"title", title},
                    {"qty_caption", sale ? QStringLiteral("จำนวนขาย") : QStringLiteral("จำนวนซื้อ")},
                    {"total", model_.Total().Format(kMask)}});
}

TBest_Sale::TBest_Sale(QWidget* parent) : TBestSaleWindow("TBest_Sale", TBestSide::kSale, parent) {}
TBest_Buy::TBest_Buy(QWidget* parent) : TBestSaleWindow("TBest_Buy", TBestSide::kBuy, parent) {}

void RegisterBestSaleWindows() {
  RegisterWindowClass("TBest_Sale", [] { return new TBest_Sale; });
  RegisterWindowClass("TBest_Buy", [] { return new TBest_Buy; });
}

}  // namespace sdb::app
