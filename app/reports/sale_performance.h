// TfSaleR: the salesperson performance window over TSaleRModel, and TrepSale, the printed
// salesperson register (a layout without a window).
//
// TfSaleR: the current month by default (Picker1's calendar couples Picker2).  Nothing is
// queried before the first "&ประมวลผล" (SpeedButton3); until then every activation sets the
// scope to "0. ทั้งหมด" and the date basis to delivery, and the handlers only write the totals.
// From then on a change of the date basis (RadioGroup2: scope back to all), of the scope
// (RadioGroup1) or of the name (ComboBox1, the names of the last "all" processing) runs the
// report at once.  "1. เฉพาะราย" before a processing that found documents is refused with a
// message.  Label3 the sales, Label4 the commission.  "&รายงาน" (SpeedButton2, always
// enabled) previews qMak, whose page footer carries both totals on every page.
//
// User-interface thread only; engine errors end the handler with the default error box and the
// hourglass gone.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "app/platform/report/report_layout.h"
#include "app/reports/report_window.h"
#include "app/reports/sale_performance_model.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

class TfSaleR : public TReportWindow {
  Q_OBJECT

 public:
  explicit TfSaleR(QWidget* parent = nullptr);

  // --- Handlers ------------------------------------------------------------------------------
  void SpeedButton3Click();  // processing
  void SpeedButton2Click();  // preview qMak
  void RadioGroup2Click();   // date basis
  void RadioGroup1Click();   // scope
  void ComboBox1Click();
  void DBGrid1CellClick(int row);

  // Choices as a click on them makes them (their handlers run).
  void ChooseDateBasis(TDateBasis basis);
  void ChooseScope(bool one);
  void ChooseName(const QString& name);

  TDateBasis DateBasis() const;
  bool ScopeOne() const;
  bool NotYetProcessed() const { return not_yet_processed_; }
  const TSaleRModel& Model() const { return model_; }

  // The printed report over the current result.
  void BuildLayout(TReportLayout& layout);

  TSDBQuery* Query2;  // the names
  QLabel* Label1;
  QLabel* Label2;
  QGroupBox* RadioGroup2;
  QButtonGroup* DateBases;
  QGroupBox* RadioGroup1;
  QButtonGroup* ScopeChoices;
  QGroupBox* GroupBox1;
  QComboBox* ComboBox1;
  QPushButton* SpeedButton3;  // the frame's processing button
  QPushButton* SpeedButton2;
  QPushButton* SpeedButton1;  // the frame's close button
  QLabel* Label3;             // sales
  QLabel* Label4;             // commission

 protected:
  void EveryActivation() override;
  void StatementLines(TSDBSQLLines& sql) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunReport();
  void ShowTotals();
  void SetScope(bool one);

  TSaleRModel model_;
  bool not_yet_processed_ = true;
};

// The salesperson register: at every generation of its pages it connects on its own and reads
// every salesperson in name order (R_Sale); its rows are numbered from 1.  Freed by its opener.
class TrepSale : public TReportLayout, public TSDBComponentOwner {
 public:
  TrepSale();
  ~TrepSale() override;

  void QuickRepBeforePrint();
  void QuickRepAfterPreview();

  TSDBDatabase* Database1;
  TSDBQuery* R_Sale;
};

// The menu command of the register: creates it and shows its preview (no window stays).
void OpenSaleRegister();

void RegisterSalePerformanceWindows();

}  // namespace sdb::app
