// The product list Tfind_product_code and the reorder report TPoint: read-only windows over
// TProductListModel, each with its own connection ("d_find", "d_point") and the two grouped
// sums read once (the list at its first activation, the report at creation).  Printing goes to
// the installed report output (InstalledReportSink).
// User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "app/masterdata/find_product_model.h"
#include "app/masterdata/product_list_window.h"
#include "app/platform/mdi_child_window.h"

namespace sdb::app {

class TReportLayout;
class IReportSink;

// The printed product list of `model`'s rows: the list's ("ทะเบียนสินค้า"), or with `export_list`
// the export window's ("ทะเบียนหนังสือ", its columns placed apart and an empty column
// "หลังจากเช่า-ยืม").
void BuildProductListLayout(TReportLayout& layout, TProductListModel& model,
                            bool export_list = false);
// The reorder report over every product of `model` (opened): a product prints only while its
// stock on hand is strictly below its reorder point.
void BuildReorderLayout(TReportLayout& layout, TProductListModel& model);

class Tfind_product_code : public TProductListWindow {
  Q_OBJECT

 public:
  explicit Tfind_product_code(const TDatabaseSettings& settings, QWidget* parent = nullptr);

  // The search option chosen: its label, print enabled, the search run.
  void OptionChanged(int option) override;

 protected:
  // Also the sort by name, and the grouped sums read.
  void FirstActivation() override;
};

class TPoint : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit TPoint(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TPoint() override;

  TProductListModel& Model() { return *model_; }
  void ReportClick();

  QComboBox* SortBy;  // "รหัสสินค้า / อะไหล่", "ชื่อสินค้า / อะไหล่"
  QPushButton* ReportButton;
  QPushButton* CloseButton;

 protected:
  void EveryActivation() override;

 private:
  std::unique_ptr<TProductListModel> model_;
};

}  // namespace sdb::app
