// TProductListWindow: the frame of the read-only product list windows (Tfind_product_code and
// Texport_product) over TProductListModel: the search bar (the option's label, the search text,
// "พิมพ์", the window's own tools, "เลิก"), the search option and sort choices, the grid of the
// rows found and their printed list.  A derived window names its grid columns and adds what it
// does beyond the search.  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/masterdata/find_product_model.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/mdi_child_window.h"

namespace sdb::app {

class TProductListWindow : public TMdiChildWindow {
  Q_OBJECT

 public:
  ~TProductListWindow() override;

  TProductListModel& Model() { return *model_; }
  // Runs the chosen search with the search text, in the order chosen.
  virtual void SearchClick();
  // The search option chosen: its label, the search run, the focus back on the search text.
  virtual void OptionChanged(int option);
  // A click on a grid cell: the name or the group, any other column the code, into the search
  // text.
  void CellClick(int row, int column);
  // A double click: the row's name into the search text, then the search.
  void CellDoubleClick(int row);
  // The printed list of the rows found; the rows back on the first afterwards.
  void PrintClick();

  QLabel* SearchLabel;
  QLineEdit* SearchEntry;
  QComboBox* SearchBy;  // " ค้นหาโดย "
  QComboBox* SortBy;    // " จัด เรียงโดย  ": "ชื่อ", "รหัส"
  QPushButton* PrintButton;
  QPushButton* CloseButton;
  QTableView* Grid;
  TDatasetTableModel* GridModel = nullptr;

 protected:
  // The database "Database1" of `alias`, the model of `style`, the search bar with `tools`
  // (objectName, caption) between "พิมพ์" and "เลิก", and the grid of `columns`,
  // `group_column` being the grid column of the group.
  TProductListWindow(const QString& class_name, const char* alias,
                     const TDatabaseSettings& settings, TProductListModel::TStyle style,
                     std::initializer_list<std::pair<const char*, QString>> tools,
                     const TGridColumns& columns, int group_column, QWidget* parent);

  // The tools given to the constructor, in their order.
  QPushButton* Tool(size_t index) const { return tools_.at(index); }
  // The search text focused, the first option chosen, print disabled.
  void FirstActivation() override;
  void EveryActivation() override;

 private:
  std::unique_ptr<TProductListModel> model_;
  std::vector<QPushButton*> tools_;
  bool export_list_;
  int group_column_;
};

}  // namespace sdb::app
