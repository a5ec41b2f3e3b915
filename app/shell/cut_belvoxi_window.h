// TCut_Belvoxi: the period close window (caption "Cut_Belvoxi"), opened from the main menu's
// "ตัดฐานข้อมูล".  The close is TPeriodClose's (period_close/period_close.h); the window holds its
// exclusive connection from its first activation until it closes, lists the products with their
// movement of the period, and runs the close once.
//
// Refusals, each shown in a box and leaving the file as it was: another workstation or window
// has the file ("ตัดข้อมูล" disabled, "เลิก" enabled: the window must be opened again once the
// others are gone); a prefix that is not 4 characters (the window stays ready).  The close shows
// "ปรับฐานข้อมูลเรียบร้อยแล้วแล้ว ..." or, rolled back, "ไม่สามารถทำรายการได้..."; either way
// "ตัดข้อมูล" is disabled and "เลิก" enabled, and the list is read again.  The progress label
// is repainted as each line is written, without event processing: no other handler runs
// while the close's transaction is open.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "app/platform/dataset_table_model.h"
#include "app/platform/mdi_child_window.h"
#include "app/shell/period_close/period_close.h"
#include "app/shell/shell_messages.h"
#include "engine/access/data_source.h"

namespace sdb::app {

class TCut_Belvoxi : public TMdiChildWindow {
 public:
  // On the shared state's database path, connection limit and multi-user switch.
  explicit TCut_Belvoxi(QWidget* parent = nullptr);
  TCut_Belvoxi(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  // The list lets go of the products before the close's connection goes.
  ~TCut_Belvoxi() override;

  void BitBtn1Click();  // "ตัดข้อมูล"

  TPeriodClose& Model() { return *model_; }
  QLineEdit* Edit1;        // the new prefix
  QLineEdit* Edit2;        // the mode digit (read-only)
  QLineEdit* Edit3;        // the running number (read-only)
  QPushButton* BitBtn1;    // "ตัดข้อมูล"
  QPushButton* BitBtn2;    // "เลิก"
  QTableView* DBGrid1;     // the products
  QLabel* Label_Progress;  // the row being written
  QLabel* StatusBar1;  // " จำนวนสินค้าทั้งสิ้น = " and the count
  TDatasetTableModel* GridModel() const { return grid_; }

 protected:
  void FirstActivation() override;

 private:
  void SetReady(bool ready);
  void ShowProducts();

  std::unique_ptr<TPeriodClose> model_;
  TSDBDataSource* source_ = nullptr;
  TDatasetTableModel* grid_ = nullptr;
};

}  // namespace sdb::app
