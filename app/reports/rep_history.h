// Trep_history_pro and Trep_history_na: the buy and sale history windows over THistoryModel.
// The current month by default (Picker1's calendar couples Picker2).  group1 ("ซื้อ" / "ขาย")
// chooses the kind (captions and the pick list follow; no processing), RadioGroup2 ("ทั้งหมด" /
// "เฉพาะราย") the scope, RadioGroup3 the order (a click processes at once).  The chosen product
// or party comes from Edit1 (Enter: the first list row beginning with its text, then processing)
// or from the search panel Panel1 (Button2 "ค้นหา" opens it; its list grid DBGrid1, RadioGroup1
// "รหัส" / "ชื่อ", Edit2, Button1 "กลับ").  "ประมวลผล" (SpeedButton1) processes; the result grid is
// DBGrid4, the totals Label13 (quantity) and Label15 (amount); "รายงาน" (SpeedButton4) previews
// QrPro1 once a processing or a kind change enabled it.
//
// An empty result says "ไม่พบข้อมูลที่ค้นหา...".  The hourglass, the processing button and the
// caption come back on every path, an engine error included (its message is the default error
// box).  User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "app/reports/rep_history_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class THistoryWindow : public TReportWindow {
  Q_OBJECT

 public:
  ~THistoryWindow() override;

  // --- Handlers ------------------------------------------------------------------------------
  void SpeedButton1Click();  // processing
  void SpeedButton4Click();  // preview QrPro1
  void group1Click();        // kind change
  void RadioGroup2Click();   // scope
  void RadioGroup3Click();   // order: processing
  void Edit1Enter();
  void Button2Click();  // the search panel
  void Edit2Enter();
  void DBGrid1CellClick(int row);
  void Button1Click();      // back from the search panel
  void RadioGroup1Click();  // search by code or by name

  // Choices as a click on them makes them (their handlers run).
  void ChooseKind(THistoryKind kind);
  void ChooseScope(bool one);
  void ChooseSort(THistorySort sort);

  THistoryKind Kind() const;
  bool ScopeOne() const;
  THistorySort Sort() const;
  const QString& Chosen() const { return chosen_; }
  const THistoryModel& Model() const { return model_; }

  // The printed list over the current result.
  void BuildLayout(TReportLayout& layout);

  TSDBQuery* Query_List;
  QGroupBox* group1;
  QButtonGroup* Kinds;
  QGroupBox* RadioGroup2;
  QButtonGroup* Scopes;
  QGroupBox* RadioGroup3;
  QButtonGroup* Sorts;
  QGroupBox* GroupBox1;
  QLineEdit* Edit1;
  QPushButton* Button2;
  QPushButton* SpeedButton4;
  QWidget* Panel1;
  QTableView* DBGrid1;  // the pick list (the result grid is DBGrid4)
  QGroupBox* RadioGroup1;
  QButtonGroup* SearchModes;
  QLineEdit* Edit2;
  QPushButton* Button1;
  QLabel* Label13;  // quantity
  QLabel* Label15;  // amount
  QLabel* Label4;   // tax caption, always hidden
  QLabel* Label5;   // tax, always hidden

 protected:
  THistoryWindow(const QString& object_name, THistoryBy by, QWidget* parent);
  void SetUpByKind() override;
  void StatementLines(TSDBSQLLines& sql) override;

 private:
  void Process();
  void FillPickList();
  bool SearchByCode() const;
  void SetResultHeads();
  void SetResultColumns();

  THistoryModel model_;
  TSDBDataSource* ListSource_;
  TDatasetTableModel* ListModel_;
  QString chosen_;
};

class Trep_history_pro : public THistoryWindow {
  Q_OBJECT
 public:
  explicit Trep_history_pro(QWidget* parent = nullptr);
};

class Trep_history_na : public THistoryWindow {
  Q_OBJECT
 public:
  explicit Trep_history_na(QWidget* parent = nullptr);
};

void RegisterHistoryWindows();

}  // namespace sdb::app
