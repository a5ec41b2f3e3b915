// TrPro ("รายงานสินค้า"): every purchase or sale line of a period with its product and document,
// read from the club's MariaDB server through TProReportModel; a click on a cell narrows the
// list to the rows sharing that value; quantity, tax and amount totals; three previews: the
// flat list (" รายงาน 1", SpeedButton4), the list grouped by product ("รายงาน 2",
// SpeedButton3) and the grouping alone ("สรุป", SpeedButton5).  Its menu item is hidden.
//
// The rows the filter keeps are copied into a working MEMORY table of the window's own local
// connection (one per window: MEMORY tables are process-wide), which the grid (DBGrid4) and
// the layouts read.  Nothing is re-queried before the first processing (SpeedButton1); then
// the purchase/sale choice (group1) and the order (RadioGroup3) re-run the statement, and the
// filter (RadioGroup2, Edit1, Label11) narrows the fetched rows without querying again.
//
// The server source comes from the constructor (tests) or is the MariaDB client over the
// option file "server.cnf" of the data folder; missing connection values show a message and
// nothing is attempted.  Errors end the handler as the default error box; the hourglass and
// the processing button come back on every path.  User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/pro_report_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class TrPro : public TReportWindow {
  Q_OBJECT

 public:
  // `source` null: the MariaDB server named by the data folder's option file.
  explicit TrPro(QWidget* parent = nullptr, std::unique_ptr<IServerSource> source = nullptr);
  ~TrPro() override;

  // --- Handlers ------------------------------------------------------------------------------
  void SpeedButton1Click();  // "ประมวลผล"
  void group1Click();
  void RadioGroup3Click();
  void RadioGroup2Click();
  // A click on cell (`row`, `column`) of DBGrid4.
  void DBGrid4CellClick(int row, int column);
  void SpeedButton4Click();  // " รายงาน 1"
  void SpeedButton3Click();  // "รายงาน 2"
  void SpeedButton5Click();  // "สรุป"

  // A choice set as a click on it does (the group's click handler runs when it changes).
  void ChooseKind(int index);
  void ChooseOrder(int index);
  void ChooseFilter(int index);  // 0 "กรอง", 1 "ไม่กรอง"

  // The layouts: 1 the flat list, 2 grouped with lines, 3 grouped without ("สรุป").
  void BuildLayout(TReportLayout& layout, int kind);

  TProReportModel& Model() { return model_; }
  bool ProcessedFlag() const { return processed_; }
  // The grid's column of a field ("PRO_QTY"); -1 when not shown.
  int GridColumn(const std::string& field) const;

  QGroupBox* group1;
  QButtonGroup* Kinds;
  QGroupBox* RadioGroup3;
  QButtonGroup* Orders;
  QGroupBox* RadioGroup2;
  QButtonGroup* Filters;
  QLineEdit* Edit1;
  QLabel* Label11;
  QLabel* Label13;  // quantity
  QLabel* Label5;   // tax
  QLabel* Label15;  // amount
  QPushButton* SpeedButton4;
  QPushButton* SpeedButton3;
  QPushButton* SpeedButton5;

 protected:
  void StatementLines(TSDBSQLLines& sql) override;
  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunReport();
  void ShowTotals();
  // The rows the filter keeps into the working table, and the grid over them.
  void ShowRows();
  void DropTable();
  QString ChoiceText() const;  // "สินค้าที่ ซื้อ ในช่วงเวลาที่กำหนด" / "... ขาย ..."

  std::unique_ptr<IServerSource> source_;
  TProReportModel model_;
  TSDBQuery* exec_;    // the working table made and dropped
  TSDBQuery* insert_;  // its rows
  std::string table_;
  bool table_made_ = false;
  bool processed_ = false;
  std::string group_field_ = "PRO_NO";
  std::vector<size_t> shown_;  // the model's row of each grid row
  QString from_text_, to_text_;
  std::vector<std::string> grid_fields_;
};

void RegisterProReportWindow();

}  // namespace sdb::app
