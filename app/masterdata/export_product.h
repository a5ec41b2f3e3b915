// Texport_product: the product list with an export of the products found to
// "Export_Product.csv" of the data folder (export_product_csv.h).  A search takes "1." and
// "3." as prefixes; "Export ข้อมูล" and "พิมพ์" are enabled only while the result holds a row.
// A write that fails shows the default error box and no success.  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "app/masterdata/find_product_model.h"
#include "app/platform/mdi_child_window.h"

namespace sdb::app {

class TDataLinkSignals;
class TDatasetTableModel;

class Texport_product : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit Texport_product(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Texport_product() override;

  TProductListModel& Model() { return *model_; }
  void SearchClick();
  void OptionChanged(int option);
  // Writes the file; true when it was written (the success message shown).
  bool ExportClick();
  void PrintClick();

  QLabel* SearchLabel;
  QLineEdit* SearchEntry;
  QComboBox* SearchBy;
  QComboBox* SortBy;
  QPushButton* PrintButton;
  QPushButton* ExportButton;
  QPushButton* CloseButton;
  QTableView* Grid;
  TDatasetTableModel* GridModel = nullptr;

 protected:
  void FirstActivation() override;
  void EveryActivation() override;

 private:
  void UpdateButtons();

  std::unique_ptr<TProductListModel> model_;
  TDataLinkSignals* changes_ = nullptr;
};

}  // namespace sdb::app
