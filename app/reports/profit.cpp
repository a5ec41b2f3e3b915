/*
 * Shows purchases, sales and their difference for a period in three labels instead of a grid. The
 * process button first takes over the typed dates and, if that succeeds, hands both picker texts
 * to the model on Query1 and formats its three results. A click in the first calendar only moves
 * the end date, so the labels keep the figures of the last processing.
 */
#include "app/reports/profit.h"

#include <QCalendarWidget>
#include <QFormLayout>
#include <QVBoxLayout>

#include "app/platform/handler_guard.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

Tprofit::Tprofit(QWidget* parent)
    : TReportWindow("Tprofit", "d_profit", TDefaultPeriod::kToday, parent) {
  setWindowTitle(QStringLiteral(" กำไร - ขาดทุน"));
  SetPickerCaptions(QStringLiteral("ตั้งแต่วันที่"), QStringLiteral("ถึงวันที่"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  // Clears the base window's connections from this button to itself, leaving the handler below as
  // the only one.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) RunReport();
          }));
  connect(Picker1->calendarWidget(), &QCalendarWidget::clicked, this,
          Guarded([this] { Picker1Click(); }));
  DBGrid1->setVisible(false);

  auto* panel = new QFormLayout;
  Label7 = new QLabel(QStringLiteral("0.00"), this);
  Label7->setObjectName("Label7");
  Label6 = new QLabel(QStringLiteral("0.00"), this);
  Label6->setObjectName("Label6");
  Label8 = new QLabel(QStringLiteral("0.00"), this);
  Label8->setObjectName("Label8");
  for (QLabel* value : {Label7, Label6, Label8}) value->setAlignment(Qt::AlignRight);
  panel->addRow(QStringLiteral("รายการซื้อสินค้า"), Label7);
  panel->addRow(QStringLiteral("รายการขายสินค้า"), Label6);
  panel->addRow(QStringLiteral("กำไร - ขาดทุน"), Label8);
  static_cast<QVBoxLayout*>(layout())->addLayout(panel);
}

void Tprofit::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs both sums

void Tprofit::Picker1Click() {
  const QString text = PickerText(*Picker1);
  // The text is dd/mm/yyyy, so mid(3, 2) is the month and mid(6, 4) the year: "15/02/2567" gives 2
  // and 2567.
  SetPicker(*Picker2, MonthLastDayText(text.mid(3, 2).toInt(), text.mid(6, 4).toInt()));
}

void Tprofit::RunReport() {
  model_.Run(*Query1, PickerText(*Picker1), PickerText(*Picker2));
  constexpr const char* kMask = "###,###,##0.00";
  Label7->setText(model_.Purchases().Format(kMask));
  Label6->setText(model_.Sales().Format(kMask));
  Label8->setText(model_.Profit().Format(kMask));
}

void RegisterProfitWindow() {
  RegisterWindowClass("Tprofit", [] { return new Tprofit; });
}

}  // namespace sdb::app
