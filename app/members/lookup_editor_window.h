// TRef_Cust_Sex, TRef_Cust_Type and TRef_Cust_Status: one window class, TRefLookupWindow, in
// the three configurations of lookup_editor.h.  The rules are TLookupEditorModel's; the window
// keeps the toolbar, the fields and the focus in step with the model's state, and shows its
// messages.  Every activation (also coming back from another window) starts afresh: state
// normal at the list's last row, search text empty.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "app/members/lookup_editor.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/mdi_child_window.h"
#include "engine/access/data_source.h"

namespace sdb::app {

class TRefLookupWindow : public TMdiChildWindow {
 public:
  // On the shared state's database path, connection limit and multi-user switch.
  explicit TRefLookupWindow(const TLookupTableConfig& config, QWidget* parent = nullptr);
  TRefLookupWindow(const TLookupTableConfig& config, const TDatabaseSettings& settings,
                   QWidget* parent = nullptr);
  ~TRefLookupWindow() override;

  // The toolbar's buttons.
  void AddClick();
  void AddCopyClick();
  void EditClick();
  void DeleteClick();
  void RefreshClick();
  void CancelClick();
  void SaveClick();
  // Leaving the code field: the duplicate test while adding.
  void CodeExit();
  // The search order chosen (0 code, 1 name).
  void SearchByChange(int index);
  // Enter in the search text, Enter in the list, "ค้น".
  void SearchEnter();
  void GridEnter();
  void FindClick();

  TLookupEditorModel& Model() { return *model_; }

  QPushButton* BtnAdd;
  QPushButton* BtnAddCopy;
  QPushButton* BtnEdit;
  QPushButton* BtnDelete;
  QPushButton* BtnRefresh;
  QPushButton* BtnCancel;
  QPushButton* BtnSave;
  QPushButton* BtnClose;
  QTableView* DBGrid1;
  QLabel* LabelSearch;
  QLineEdit* EditSearch;
  QComboBox* ComboSearchBy;
  QPushButton* BtnFind;
  QLineEdit* EditCode;
  QLineEdit* EditName;

 protected:
  void FirstActivation() override;
  void EveryActivation() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  // The normal or the editing toolbar, the fields read-only or writable, the list usable or not.
  void SetEditing(bool editing);
  void ShowCurrentRow();

  std::unique_ptr<TLookupEditorModel> model_;
  TSDBDataSource* list_source_ = nullptr;
  std::unique_ptr<TDatasetTableModel> grid_model_;
  std::unique_ptr<TDataLinkSignals> list_signals_;
};

// Registers the three configurations with the window registry.
void RegisterMemberLookupWindows();

}  // namespace sdb::app
