// TPartyRegisterWindow: the window shared by the supplier register (TRef_Supply_Sql) and the
// employee register (TRef_Sale_Sql): a toolbar with its normal and editing states, one record
// page of line fields over the list's current row, a search panel over the list, and the
// envelope.  Its rules live in TPartyRegisterModel; a derived window names its fields and adds
// what differs (defaults of a new row, the credit term, the picker).
//
// States: "normal" (add, edit, delete, Refresh, envelope, search and close enabled, the fields
// read-only) and "add"/"edit" (only cancel and save, the navigator off, the fields writable).
// A save that fails keeps the state and the typed values.  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/masterdata/party_register.h"
#include "app/platform/search_panel.h"
#include "app/registers/register_window.h"

namespace sdb::app {

// One field of the record page.
struct TPartyField {
  std::string Column;  // of the kind's Columns
  const char* Name;    // objectName
  const char* Caption;
  int MaxLength;  // 0: none
  bool Visible = true;
  QStringList Items;  // not empty: a choice box that also takes typed text, writable always
};

class TPartyRegisterWindow : public TRegisterWindow {
  Q_OBJECT

 public:
  ~TPartyRegisterWindow() override;

  TPartyRegisterModel& Model() { return *model_; }
  // The list's current row into the fields (emptied without a row).
  void ShowRow() override;

  void AddClick() override;
  void EditClick() override;
  void CancelClick() override;
  void SaveClick() override;
  void EnvelopeClick() override;
  void SearchClick();
  void SearchByChanged();
  void SearchGridClicked(int row);
  void SearchReturn();  // Enter in the search text or the panel's OK button

  // SearchButton: "?"
  TSearchPanel* SearchPanel;
  QComboBox* SearchBy;  // "รหัส", "ชื่อ"
  QLabel* SearchPrompt;
  QLineEdit* SearchEntry;
  QTableView* SearchGrid;
  QPushButton* SearchOk;

 protected:
  TPartyRegisterWindow(const QString& class_name, const QString& caption, const char* alias,
                       const TPartyRegisterKind& kind, std::vector<TPartyField> fields,
                       const QStringList& grid_headers, const TDatabaseSettings& settings,
                       QWidget* parent);

  // After every field was emptied for a new row.
  virtual void SetNewRowDefaults() {}
  // After a cancel.
  virtual void Cancelled() {}

  TRegisterModel& RegisterModel() const override { return *model_; }
  void FirstActivation() override;
  void EveryActivation() override;

 private:
  void SetButtons(bool editing);
  void SetFieldsReadOnly(bool read_only);
  void FocusNextOf(const std::string& column);

  std::vector<TPartyField> field_defs_;
  std::unique_ptr<TPartyRegisterModel> model_;
};

// Registers TRef_Supply_Sql and TRef_Sale_Sql for the main menu.
void RegisterPartyWindows();

}  // namespace sdb::app
