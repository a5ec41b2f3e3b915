/*
 * Builds the record page from a list of field descriptions and carries values between its widgets
 * and the register model. The map from column name to widget links the two: showing a row, saving,
 * moving the focus and locking the fields go through it. Cancel and save change the model inside a
 * quiet scope over the list, and show the resulting row once after that scope has ended. The
 * search panel lies over the page and works on the same list, so a search moves the current
 * record.
 */
#include "app/masterdata/party_register_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/search_panel.h"
#include "app/platform/text_bridge.h"
#include "app/registers/credit_terms.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// The field list must meet two conditions. At least two fields must be visible, because the search
// button is created beside the second one and connected further down. The code column must have a
// field without Items, because its widget is cast to a line edit.
TPartyRegisterWindow::TPartyRegisterWindow(const QString& class_name, const QString& caption,
                                           const char* alias, const TPartyRegisterKind& kind,
                                           std::vector<TPartyField> fields,
                                           const QStringList& grid_headers,
                                           const TDatabaseSettings& settings, QWidget* parent)
    : TRegisterWindow(class_name, alias, settings,
                      {TRegisterTool::kAdd, TRegisterTool::kEdit, TRegisterTool::kDelete,
                       TRegisterTool::kRefresh, TRegisterTool::kNavigator, TRegisterTool::kCancel,
                       TRegisterTool::kSave, TRegisterTool::kEnvelope, TRegisterTool::kClose},
                      parent),
      field_defs_(std::move(fields)) {
  // Made before the search panel, which takes its data source from the model.
  model_ = std::make_unique<TPartyRegisterModel>(kind, *this, Alias());

  QVBoxLayout* layout = Layout();
  Navigator->Button(TDbNavigator::TButton::kRefresh)->setVisible(false);  // "Refresh" re-reads
  EnvelopeButton->setToolTip(QStringLiteral("พิมพ์ซอง"));
  Toolbar()->addStretch();

  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabSheet_Record"));
  auto* grid = new QGridLayout(page);
  int row = 0;
  for (const TPartyField& def : field_defs_) {
    QWidget* widget = nullptr;
    if (def.Items.isEmpty()) {
      auto* edit = new QLineEdit(page);
      if (def.MaxLength > 0) edit->setMaxLength(def.MaxLength);
      connect(edit, &QLineEdit::returnPressed, this,
              [this, column = def.Column] { FocusNextOf(column); });
      widget = edit;
    } else {
      auto* box = new QComboBox(page);
      box->setEditable(true);
      box->addItems(def.Items);
      // Enter, or picking from the list, moves on.
      connect(box->lineEdit(), &QLineEdit::returnPressed, this,
              [this, column = def.Column] { FocusNextOf(column); });
      // Qt sends activated for a user's choice and not when code sets the index, so filling the
      // box from a row does not move the focus.
      connect(box, &QComboBox::activated, this,
              [this, column = def.Column] { FocusNextOf(column); });
      widget = box;
    }
    widget->setObjectName(QString::fromLatin1(def.Name));
    fields_[def.Column] = widget;
    // A hidden field is already in the map at this point, so lookups by column still find it.
    // Skipping the row count leaves no gap in the grid.
    if (!def.Visible) {
      widget->setVisible(false);
      continue;
    }
    grid->addWidget(new QLabel(QString::fromUtf8(def.Caption), page), row, 0);
    grid->addWidget(widget, row, 1);
    if (row == 0) grid->addWidget(new QLabel(QStringLiteral("( ไม่เกิน 5 หลัก )"), page), row, 2);
    // Rows count visible fields only, so the length hint and this button follow the order of the
    // descriptions: the code is expected first and the name second.
    if (row == 1) {
      SearchButton = new QPushButton(QStringLiteral("?"), page);
      SearchButton->setObjectName(QStringLiteral("SpeedButton_Search"));
      grid->addWidget(SearchButton, row, 2);
    }
    ++row;
  }
  layout->addWidget(page);

  // The search panel, over the record page while it is open.
  TGridColumns columns = {{QString::fromStdString(kind.CodeColumn), QString()},
                          {QString::fromStdString(kind.NameColumn), QString()}};
  // Uses two headers at most. With a single one, the code column gets it and the name column keeps
  // its empty header.
  for (int i = 0; i < 2 && i < grid_headers.size(); ++i) columns[i].Header = grid_headers[i];
  SearchPanel = new TSearchPanel({.ByCaption = QStringLiteral("  ค้นหาโดย  "),
                                  .Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")},
                                  .Shape = TSearchKindsShape::kList,
                                  .KindNames = {"ComboBox_SearchBy"},
                                  .PromptName = "",
                                  .Columns = columns,
                                  .Buttons = {{"Button_SearchOk", QStringLiteral("OK")}}},
                                 &model_->Source(), page);
  SearchPanel->move(72, 18);
  SearchBy = SearchPanel->KindList();
  SearchPrompt = SearchPanel->Prompt();
  SearchEntry = SearchPanel->Entry();
  SearchGrid = SearchPanel->Grid();
  SearchOk = SearchPanel->Button(0);
  SearchPanel->setVisible(false);

  connect(SearchButton, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  connect(SearchPanel, &TSearchPanel::buttonClicked, this, Guarded([this] { SearchReturn(); }));
  connect(SearchPanel, &TSearchPanel::entered, this, Guarded([this] { SearchReturn(); }));
  connect(SearchPanel, &TSearchPanel::kindChosen, this, Guarded([this] { SearchByChanged(); }));
  connect(SearchPanel, &TSearchPanel::rowClicked, this,
          [this](int row) { RunHandler([this, row] { SearchGridClicked(row); }); });
  // Qt sends editingFinished on Enter and also when the field loses the focus, so CodeExit runs
  // when the user tabs or clicks away as well.
  auto* code = static_cast<QLineEdit*>(fields_.at(kind.CodeColumn));
  connect(code, &QLineEdit::editingFinished, this, Guarded([this] { CodeExit(); }));
  setWindowTitle(caption);
}

// The order matters: the window and the search panel let go of the list before the components
// behind it are freed. The model object itself goes later, with the members.
TPartyRegisterWindow::~TPartyRegisterWindow() {
  StopFollowing();
  SearchPanel->SetDataSource(nullptr);
  FreeComponents();
}

void TPartyRegisterWindow::ShowRow() {
  const TPartyRegisterModel::TValues values = model_->Read();
  for (const auto& [column, text] : values) SetValue(column, text);
}

void TPartyRegisterWindow::SetButtons(bool editing) { SetToolsEditing(editing); }

// The cast gives null for a choice box, so only line edits are locked or unlocked.
void TPartyRegisterWindow::SetFieldsReadOnly(bool read_only) {
  for (const auto& [column, widget] : fields_)
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setReadOnly(read_only);
}

// Hidden fields are left out of the chain: with A, a hidden B and C, Enter in A goes to C. From
// the last field the focus goes to Save while adding or editing, and stays put in the normal
// state. A column that is hidden or unknown does nothing.
void TPartyRegisterWindow::FocusNextOf(const std::string& column) {
  std::vector<const TPartyField*> chain;
  for (const TPartyField& def : field_defs_)
    if (def.Visible) chain.push_back(&def);
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i]->Column != column) continue;
    if (i + 1 < chain.size()) {
      fields_.at(chain[i + 1]->Column)->setFocus();
    } else if (model_->State() != TPartyRegisterModel::TEditState::kNormal) {
      SaveButton->setFocus();
    }
    return;
  }
}

// The list is read quietly and its row shown once before FollowList starts, so the window begins
// to follow a list that is already loaded.
void TPartyRegisterWindow::FirstActivation() {
  SetButtons(false);
  SetFieldsReadOnly(true);
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->Refresh();
  }
  ShowRow();
  FollowList();
  EnvelopeButton->setEnabled(true);
}

// Does nothing until the first activation is done. Later the buttons are set from the model's
// state, so coming back to the window during an edit still offers cancel and save.
void TPartyRegisterWindow::EveryActivation() {
  if (!FirstActivationDone()) return;
  SetButtons(model_->State() != TPartyRegisterModel::TEditState::kNormal);
}

// The defaults must come after ClearFields, which would wipe them. The focus ends on the code, the
// first value a new row needs.
void TPartyRegisterWindow::AddClick() {
  Navigator->setEnabled(false);
  SetButtons(true);
  model_->BeginAdd();
  SetFieldsReadOnly(false);
  ClearFields();
  SetNewRowDefaults();
  fields_.at(model_->Kind().CodeColumn)->setFocus();
}

// Without a row there is no key to update, so nothing changes. The navigator goes off before
// BeginEdit remembers the code and position, to keep the list on the row being edited.
void TPartyRegisterWindow::EditClick() {
  if (!model_->HasRow()) return;
  Navigator->setEnabled(false);
  SetButtons(true);
  model_->BeginEdit();
  SetFieldsReadOnly(false);
}

// The typed values are dropped by the ShowRow at the end, and the list goes to its last row:
// cancelling an edit of row 3 of 8 shows row 8. Cancelled runs when the model is already back to
// normal but the fields are still writable.
void TPartyRegisterWindow::CancelClick() {
  Navigator->setEnabled(true);
  AppServices().Dialogs.Info(QStringLiteral("ข้อมูล ถูกยกเลิก... "));
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->CancelEdit();
  }
  Cancelled();
  SetFieldsReadOnly(true);
  SetButtons(false);
  ShowRow();
}

void TPartyRegisterWindow::SaveClick() {
  const std::string& code_column = model_->Kind().CodeColumn;
  TPartyRegisterModel::TValues values;
  for (const std::string& column : model_->Kind().Columns) values[column] = Value(column);
  bool saved = false;
  {
    // Save reads the list again and moves it, so the list is kept quiet until the outcome is known
    // and a refused save can leave the typed values on the page.
    TQuietDataSetScope quiet(&model_->List());
    saved = model_->Save(values);
  }
  // A save refused because another workstation changed the row leaves "edit": the stored row
  // is shown like a saved one.
  if (!saved && model_->State() != TRegisterModel::TEditState::kNormal) {
    // Follows the order of the checks in Save, so the focus lands on the field the message was
    // about. The count test leaves out the employee window, which has no credit term. After
    // another kind of refusal the focus is not moved.
    if (values[code_column].isEmpty())
      fields_.at(code_column)->setFocus();
    else if (fields_.count("CUST_CRE") != 0 && !MemberCreditTerms().contains(Value("CUST_CRE")))
      fields_.at("CUST_CRE")->setFocus();
    return;
  }
  ShowRow();
  SetFieldsReadOnly(true);
  SetButtons(false);
}

// Code and name come from the stored row, not from text being typed. Without a row both stay empty
// and the preview still opens, with the sender from the settings. The report lives until this
// handler returns.
void TPartyRegisterWindow::EnvelopeClick() {
  QString code, addressee;
  if (model_->HasRow()) {
    code = FromCp874(model_->List().FieldByName(model_->Kind().CodeColumn).AsString());
    addressee = FromCp874(model_->List().FieldByName(model_->Kind().NameColumn).AsString());
  }
  std::unique_ptr<TReportLayout> report = MakePartyEnvelope(model_->EnvelopeFor(code, addressee));
  PreviewReport(*report);
}

// A search starts by name. The prompt is set here too, so it fits the choice even if the index was
// already 1 and did not change.
void TPartyRegisterWindow::SearchClick() {
  SearchPanel->ShowOnTop();
  SearchBy->setCurrentIndex(1);
  SearchPrompt->setText(QStringLiteral("ชื่อที่ต้องการค้นหา"));
  SearchEntry->clear();
  SearchEntry->setFocus();
}

// Index 0 is the code; any other index, including -1 for no choice, counts as the name.
void TPartyRegisterWindow::SearchByChanged() {
  SearchPrompt->setText(SearchBy->currentIndex() == 0 ? QStringLiteral("รหัสที่ต้องการค้นหา")
                                                      : QStringLiteral("ชื่อที่ต้องการค้นหา"));
  SearchEntry->setFocus();
}

// View rows count from 0 and record numbers from 1, so a click on the third line arrives as 2 and
// selects record 3. The entry then takes that record's code or name, and OK searches for it.
void TPartyRegisterWindow::SearchGridClicked(int row) {
  if (!model_->HasRow()) return;
  model_->List().SetRecNo(row + 1);  // the record page follows the list
  const std::string& column =
      SearchBy->currentIndex() == 0 ? model_->Kind().CodeColumn : model_->Kind().NameColumn;
  SearchEntry->setText(FromCp874(model_->List().FieldByName(column).AsString()));
}

// The result of the search is not looked at: the panel closes whether or not a row matched.
void TPartyRegisterWindow::SearchReturn() {
  if (SearchBy->currentIndex() == 0)
    model_->FindCode(SearchEntry->text());
  else
    model_->FindNamePrefix(SearchEntry->text());
  SetButtons(false);
  SearchPanel->setVisible(false);
}

}  // namespace sdb::app
