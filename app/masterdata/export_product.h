// Texport_product: the product list with an export of the products found to
// "Export_Product.csv" of the data folder (export_product_csv.h).  A search takes "1." and
// "3." as prefixes; "Export ข้อมูล" and "พิมพ์" are enabled only while the result holds a row.
// A write that fails shows the default error box and no success.  User-interface thread only.
#pragma once

#include <QPushButton>

#include "app/masterdata/find_product_model.h"
#include "app/masterdata/product_list_window.h"

namespace sdb::app {

class TDataLinkSignals;

class Texport_product : public TProductListWindow {
  Q_OBJECT

 public:
  explicit Texport_product(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Texport_product() override;

  // The search, the caption " ค้นหา่ " and the buttons following the result.
  void SearchClick() override;
  // Writes the file; true when it was written (the success message shown).
  bool ExportClick();

  QPushButton* ExportButton;

 protected:
  // Also export disabled.
  void FirstActivation() override;

 private:
  void UpdateButtons();

  TDataLinkSignals* changes_ = nullptr;
};

}  // namespace sdb::app
