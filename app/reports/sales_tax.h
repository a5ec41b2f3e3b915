// TsTax and TbTax: the monthly sales-tax and purchase-tax report windows over TTaxReportModel.
// The period is a month box (ComboBox1, "01"-"12") and a Buddhist-era year box (ComboBox2,
// "2539" to the clock's year), both editable: typed texts stand.  "ประมวลผล" (SpeedButton2)
// lists the month and enables "รายงาน" (BitBtn4); from then on a pick in, or leaving, either
// box lists again; before it nothing is listed.  Totals under the grid: Label4 value, Label1
// tax, Label6 grand total ("##,###,#00.00").  The layout's footer carries the month's totals
// on every page.  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>

#include "app/reports/report_window.h"
#include "app/reports/sales_tax_model.h"

namespace sdb::app {

class TTaxReportWindow : public TReportWindow {
  Q_OBJECT

 public:
  void SpeedButton2Click();  // processing
  void RunReport();          // nothing before the first processing
  void BitBtn4Click();       // preview
  // The layout (qsTAX / qbTAX) over the current rows.
  void BuildLayout(TReportLayout& layout);

  TTaxReportModel& Model() { return model_; }

  QComboBox* ComboBox1;  // month
  QComboBox* ComboBox2;  // year
  QLabel* Label4;        // value total
  QLabel* Label1;        // tax total
  QLabel* Label6;        // grand total
  QPushButton* BitBtn4;  // "รายงาน"

 protected:
  TTaxReportWindow(const QString& object_name, TTaxSide side, QWidget* parent);
  void StatementLines(TSDBSQLLines& sql) override;

 private:
  TTaxReportModel model_;
  bool processed_ = false;
};

class TsTax : public TTaxReportWindow {
  Q_OBJECT
 public:
  explicit TsTax(QWidget* parent = nullptr);
};

class TbTax : public TTaxReportWindow {
  Q_OBJECT
 public:
  explicit TbTax(QWidget* parent = nullptr);
};

void RegisterTaxReportWindows();

}  // namespace sdb::app
