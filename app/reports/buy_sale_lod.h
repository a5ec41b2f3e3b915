// Trbuy_sale_lod: the purchase or sale lines of a period for one tax kind over TBuySaleLodModel
// (kind from LineReportKind: 0 purchases, 1 sales).  Both dates today at first.  RadioGroup1
// ("ภาษีเหมาจ่าย" / "ภาษีมูลค่าเพิ่ม") chooses the kind of the next processing and, at once, which
// totals pairs show; "&ประมวลผล" (SpeedButton3) lists; the totals under the grid: Label12 "รวม",
// Label10 "ส่วนลดรวม", Label7 "หลังหักส่วนลดรวม", Label6 "ภาษี", Label8 "รวมสุทธิ"
// ("###,###,##0.00").  The four report buttons show and "Export" (SpeedButton8) is enabled only
// when the last processing found lines; Export writes the CSV of those lines into the data
// folder and says so (a failure shows the error box and no success).
// User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>

#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class Trbuy_sale_lod : public TReportWindow {
  Q_OBJECT

 public:
  explicit Trbuy_sale_lod(QWidget* parent = nullptr);

  int TaxKind() const;
  // A click on a tax kind: only the totals display follows.
  void ChooseTaxKind(int index);
  void SpeedButton8Click();  // Export
  // A report button: layout 1 (portrait) or 2 (landscape), LayoutKind "1" or "2".
  void PreviewReport(bool landscape, const QString& layout_kind);
  void BuildLayout(TReportLayout& layout, bool landscape, const QString& layout_kind);

  QString LayoutKind = "1";

  const TBuySaleLodModel& Model() const { return model_; }

  TSDBQuery* Query2;  // the header discounts
  QGroupBox* RadioGroup1;
  QButtonGroup* TaxKinds;
  QPushButton* SpeedButton8;
  QPushButton *SpeedButton4, *SpeedButton5, *SpeedButton6, *SpeedButton7;
  QLabel *Label12, *Label10, *Label7, *Label6, *Label8;  // values
  QLabel *Caption10, *Caption7, *Caption6;               // their captions

 protected:
  const QString* KindText() const override;
  void SetUpByKind() override;
  void StatementLines(TSDBSQLLines& sql) override;
  void ClearTotals() override;
  void AddToTotals(TSDBQuery& query) override;
  void ShowTotals() override;
  bool ReportButtonsAvailable() override;

 private:
  void ApplyTotalsDisplay();

  TBuySaleLodModel model_{TLineSide::kSales};
  int processed_tax_kind_ = 0;
};

void RegisterBuySaleLodWindow();

}  // namespace sdb::app
