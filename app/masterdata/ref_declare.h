// TRef_declare: the quick-sale buttons of `declare_product`.  TQuickSaleModel holds the rules:
// the button list by number, the working values of the button being edited and its save.  A
// product "001" to "020" gives the button the picture "<code>.jpg"; any other code (or none)
// keeps the button's picture name.  No message of its own: an engine error reaches the default
// error box.  User-interface thread only.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <string>

#include "app/platform/mdi_child_window.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

class TDatasetTableModel;

// The picture name a button gets for `product_code`, else `current` (code page 874).
std::string QuickSalePicture(const std::string& product_code, const std::string& current);

class TQuickSaleModel {
 public:
  TQuickSaleModel(TSDBComponentOwner& owner, const std::string& alias);
  void Open();
  TSDBQuery& Buttons() const { return *buttons_; }
  TSDBDataSource& ButtonSource() const { return *button_source_; }
  TSDBQuery& Products() const { return *products_; }
  TSDBDataSource& ProductSource() const { return *product_source_; }

  // Takes the current button: `assign` keeps its name and product, otherwise the working name
  // becomes "ว่าง" and the product none.
  void Begin(bool assign);
  // The working values (code page 874).
  std::string Name, ProductCode, ProductName;
  // The current row of the product list as the working product.
  void PickProduct();
  // Writes the working values to the button taken by Begin, re-reads the list, returns to it.
  void Save();

 private:
  TSDBQuery* buttons_ = nullptr;
  TSDBDataSource* button_source_ = nullptr;
  TSDBQuery* products_ = nullptr;
  TSDBDataSource* product_source_ = nullptr;
  TSDBQuery* work_ = nullptr;
  std::string de_no_, de_show_, de_pict_;
  int64_t position_ = 0;
};

class TRef_declare : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit TRef_declare(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_declare() override;

  TQuickSaleModel& Model() { return *model_; }
  void AssignClick();
  void EmptyClick();
  void ProductClick(int row);
  void SaveClick();
  void CancelClick();

  QPushButton* AssignButton;
  QPushButton* EmptyButton;
  QPushButton* CloseButton;
  QWidget* Toolbar;
  QWidget* EditPanel;
  QLineEdit* NameEntry;
  QLineEdit* ProductNameEntry;
  QTableView* ButtonGrid;
  QTableView* ProductGrid;

 protected:
  void FirstActivation() override;

 private:
  void Begin(bool assign);
  std::unique_ptr<TQuickSaleModel> model_;
  TDatasetTableModel* button_grid_model_ = nullptr;
  TDatasetTableModel* product_grid_model_ = nullptr;
};

}  // namespace sdb::app
