// Trbuy_sale_time and Trbuy_sale_name: the sale lines of a period (every document of `invoice`,
// credit notes included) narrowed to a range of sale times or to one salesperson, over
// TSaleLinesModel.  Both dates today at first.  RadioGroup1 chooses the filter ("กำหนดเวลา" /
// "เวลาทั้งหมด"; "รหัส" / "ชื่อ" / "ทั้งหมด"; "all" at first): a chosen box shows, empties and
// takes the focus; "all" hides it.  "&ประมวลผล" (SpeedButton3), a closing calendar of either
// picker and Enter in a box list again; a click on a row copies its time (both boxes) or its
// salesperson code or name into the box.  Totals: Label12 "รวม" and Label8 "รวมสุทธิ" the sum of
// the lines' totals, Label6 "ภาษี" of their tax ("###,###,##0.00").  The four report buttons
// show when the last processing found lines.  User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class TSaleLinesWindow : public TReportWindow {
  Q_OBJECT

 public:
  // A click on choice `index` of RadioGroup1 (no processing).
  void ChooseFilter(int index);
  // A click on grid row `row`.
  void GridRowClick(int row);
  TSaleLineFilter Filter() const;
  // A report button: layout 1 (portrait) or 2 (landscape), LayoutKind "1" or "2".
  void PreviewReport(bool landscape, const QString& layout_kind);
  void BuildLayout(TReportLayout& layout, bool landscape, const QString& layout_kind);

  QString LayoutKind = "1";
  QPushButton *SpeedButton4, *SpeedButton5, *SpeedButton6, *SpeedButton7;
  const TSaleLinesModel& Model() const { return model_; }

  QGroupBox* RadioGroup1;
  QButtonGroup* Filters;
  QLabel* Label13;
  QLineEdit* Edit1;
  QLabel* Label14 = nullptr;  // the time window only
  QLineEdit* Edit2 = nullptr;
  QLabel *Label12, *Label6, *Label8;

 protected:
  TSaleLinesWindow(const QString& object_name, bool by_time, QWidget* parent);
  const QString* KindText() const override;
  void SetUpByKind() override;
  void StatementLines(TSDBSQLLines& sql) override;
  void SetParameters(TSDBQuery& query) override;
  void ClearTotals() override;
  void AddToTotals(TSDBQuery& query) override;
  void ShowTotals() override;
  bool ReportButtonsAvailable() override;

 private:
  bool by_time_;
  TSaleLinesModel model_;
  TSaleLineFilter filter_ = TSaleLineFilter::kAllTimes;
};

class Trbuy_sale_time : public TSaleLinesWindow {
  Q_OBJECT
 public:
  explicit Trbuy_sale_time(QWidget* parent = nullptr);
};

class Trbuy_sale_name : public TSaleLinesWindow {
  Q_OBJECT
 public:
  explicit Trbuy_sale_name(QWidget* parent = nullptr);
};

void RegisterSaleLinesWindows();

}  // namespace sdb::app
