// TSearchPanel: the panel a window opens to find a record: what to search by (the kinds), an
// entry, a grid of the rows found and a row of buttons (use, back, cancel).
//
// The panel shows and reports; the window decides.  It knows no SQL and no table: the window
// gives it the data source of the rows to show (SetDataSource, or the TSearchPanelLayout's
// columns over the window's own source) and answers its signals, through its own handlers
// (Guarded), by running its query, moving its dataset or closing the panel.
//
//   TSearchPanel* panel = new TSearchPanel(
//       {.Name = "Panel_Search", .ByCaption = " ค้นหาโดย ", .Kinds = {"รหัส", "ชื่อ"},
//        .Columns = {{"CUST_NO", "รหัส"}, {"CUST_NAME", "ชื่อ"}},
//        .Buttons = {{"Button_SearchOk", "OK"}}},
//       &model_->Source(), this);
//   connect(panel, &TSearchPanel::entered, this, Guarded([this] { SearchReturn(); }));
//   connect(panel, &TSearchPanel::rowClicked, this, [this](int row) { ... });
//
// Widgets are named as the layout says (tests and the main window find them by objectName).
// UI thread only; borrows the data source: REQUIRES it outlives the panel, or SetDataSource
// (nullptr) before it goes (a window's components go before its child widgets).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "app/platform/dataset_table_model.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace sdb::app {

// How the kinds are offered.
enum class TSearchKindsShape {
  kRadioBox,     // radio buttons side by side in a box titled with the caption
  kRadioColumn,  // the caption, then the radio buttons one under the other
  kRadioRow,     // the caption and the radio buttons on one line
  kList,         // the caption, then a drop-down list
};

struct TSearchPanelLayout {
  const char* Name = "Panel_Search";  // the panel's objectName
  QString ByCaption;  // "ค้นหาโดย" as the window writes it; empty: no caption
  QStringList Kinds;  // what the search is by, in order (ids from 0)
  TSearchKindsShape Shape = TSearchKindsShape::kRadioBox;
  std::vector<const char*> KindNames = {};  // objectNames of the radio buttons (or the list)
  const char* PromptName = nullptr;         // a prompt line above the entry when not null
  const char* EntryName = "Edit_Search";
  const char* GridName = "DBGrid_Search";
  TGridColumns Columns = {};  // the grid; every visible field if empty
  std::vector<std::pair<const char*, QString>> Buttons = {};  // (objectName, caption), in a row
  bool ButtonsStacked = false;  // the buttons one under the other instead of in a row
};

class TSearchPanel : public QWidget {
  Q_OBJECT

 public:
  TSearchPanel(const TSearchPanelLayout& layout, TSDBDataSource* rows, QWidget* parent);

  // The rows the grid shows (null: none).
  void SetDataSource(TSDBDataSource* rows) { model_->SetDataSource(rows); }

  // The kind chosen: the checked radio button's or the list's index; -1 when none.
  int Kind() const;
  // Chooses `kind` without a signal.
  void SetKind(int kind);
  void SetPrompt(const QString& text);
  // The entry emptied and focused.
  void ClearEntry();
  // The text of the grid's cell (`row`, `column`) into the entry.
  void CopyCellToEntry(int row, int column);
  // The panel shown above its siblings.
  void ShowOnTop();

  QLineEdit* Entry() const { return entry_; }
  QTableView* Grid() const { return grid_; }
  TDatasetTableModel& Model() const { return *model_; }
  QLabel* Prompt() const { return prompt_; }
  // The radio buttons of the kinds (null in a list-shaped panel).
  QButtonGroup* KindButtons() const { return kind_buttons_; }
  QAbstractButton* KindButton(int kind) const;
  // The drop-down list of the kinds (null in a radio-shaped panel).
  QComboBox* KindList() const { return kind_list_; }
  QPushButton* Button(size_t index) const { return buttons_.at(index); }

 signals:
  // The user chose a kind (a radio button clicked, a list entry picked).
  void kindChosen(int kind);
  // Enter pressed in the entry.
  void entered();
  void rowClicked(int row);
  // A row activated (double click or Enter in the grid).
  void rowActivated(int row);
  // Button `index` of the layout's buttons clicked.
  void buttonClicked(int index);

 private:
  QLineEdit* entry_ = nullptr;
  QTableView* grid_ = nullptr;
  TDatasetTableModel* model_ = nullptr;
  QLabel* prompt_ = nullptr;
  QButtonGroup* kind_buttons_ = nullptr;
  QComboBox* kind_list_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

}  // namespace sdb::app
