/*
 * Shows a TLookupEditorModel as a window: a toolbar, a grid over the model's list, a search line
 * and two fields for code and name. Clicks go to the model first or switch the widgets with
 * SetEditing, and the fields are refilled from the list's current row. The model's state is what
 * decides whether a row change may reach the fields, whether the grid may move the list and
 * whether leaving the code field runs the duplicate test. SetEditing must therefore be kept in
 * step with BeginAdd, BeginEdit, CancelEdit and Save.
 */
#include "app/members/lookup_editor_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/text_bridge.h"
#include "app/registers/register_messages.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QPushButton(Utf8(text), parent);
  button->setObjectName(name);
  if (hint != nullptr) button->setToolTip(Utf8(hint));
  return button;
}

}  // namespace

TRefLookupWindow::TRefLookupWindow(const TLookupTableConfig& config, QWidget* parent)
    : TRefLookupWindow(config, SharedDatabaseSettings(), parent) {}

TRefLookupWindow::TRefLookupWindow(const TLookupTableConfig& config,
                                   const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QString::fromLatin1(config.ClassName), parent) {
  setWindowTitle(Utf8(config.Caption));
  BeginSetup();
  // The order matters: the data source needs the model's list, BuildLayout reads the model's
  // configuration and hands the source to the grid, and SetEditing touches widgets that
  // BuildLayout creates.
  model_ = std::make_unique<TLookupEditorModel>(*this, config, settings);
  list_source_ = &Component<TSDBDataSource>();
  list_source_->SetDataSet(&model_->List());
  EndSetup();
  BuildLayout();
  SetEditing(false);
}

// The filters and the grid let go of the model before its members go.
TRefLookupWindow::~TRefLookupWindow() {
  EditCode->removeEventFilter(this);
  DBGrid1->removeEventFilter(this);
  // The QWidget base deletes the child widgets after this class's members are destroyed, so the
  // grid outlives `grid_model_` and is detached from it first.
  DBGrid1->setModel(nullptr);
}

void TRefLookupWindow::BuildLayout() {
  const TLookupTableConfig& config = model_->Config();
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QHBoxLayout;
  BtnAdd = Button(this, "BtnAdd", "เ&พิ่ม", "เพิ่มข้อมูล");
  BtnAddCopy = Button(this, "BtnAddCopy", "เ&พิ่ม(Copy)", "เพิ่มข้อมูล");
  BtnEdit = Button(this, "BtnEdit", "แ&ก้ไข", "แก้ไข");
  BtnDelete = Button(this, "BtnDelete", "&ลบ", "ลบ");
  BtnRefresh = Button(this, "BtnRefresh", "Refresh", nullptr);
  BtnCancel = Button(this, "BtnCancel", "&ยกเลิก", "ยกเลิก");
  BtnSave = Button(this, "BtnSave", "&บันทึก", nullptr);
  BtnClose = Button(this, "BtnClose", "เลิก", "เลิกการทำงาน");
  for (QPushButton* button :
       {BtnAdd, BtnAddCopy, BtnEdit, BtnDelete, BtnRefresh, BtnCancel, BtnSave, BtnClose})
    toolbar->addWidget(button);
  toolbar->addStretch();
  layout->addLayout(toolbar);

  grid_model_ = std::make_unique<TDatasetTableModel>(
      list_source_, std::initializer_list<TGridColumn>{{config.CodeColumn, Utf8("รหัส")},
                                                       {config.NameColumn, Utf8("ชื่อ")}});
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName("DBGrid1");
  ShowGrid(*DBGrid1, *grid_model_);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->installEventFilter(this);
  layout->addWidget(DBGrid1);

  auto* search = new QHBoxLayout;
  LabelSearch = new QLabel(Utf8("ชื่อที่ต้องการค้นหา"), this);
  LabelSearch->setObjectName("LabelSearch");
  EditSearch = new QLineEdit(this);
  EditSearch->setObjectName("EditSearch");
  auto* by = new QLabel(Utf8("  ค้นหาโดย  "), this);
  ComboSearchBy = new QComboBox(this);
  ComboSearchBy->setObjectName("ComboSearchBy");
  ComboSearchBy->addItems({Utf8("รหัส"), Utf8("ชื่อ")});
  // Index 1 is the name, which agrees with the model's initial search order and with the label
  // text set above. SearchByChange depends on the order of these two items.
  ComboSearchBy->setCurrentIndex(1);
  BtnFind = Button(this, "BtnFind", "ค้น", nullptr);
  for (QWidget* widget :
       std::initializer_list<QWidget*>{LabelSearch, EditSearch, by, ComboSearchBy, BtnFind})
    search->addWidget(widget);
  layout->addLayout(search);

  auto* record = new QGridLayout;
  auto* code_label = new QLabel(Utf8(config.CodeLabel), this);
  EditCode = new QLineEdit(this);
  EditCode->setObjectName("EditCode");
  EditCode->setMaxLength(10);
  EditCode->installEventFilter(this);
  auto* name_label = new QLabel(Utf8(config.NameLabel), this);
  EditName = new QLineEdit(this);
  EditName->setObjectName("EditName");
  EditName->setMaxLength(50);
  record->addWidget(code_label, 0, 0);
  record->addWidget(EditCode, 0, 1);
  record->addWidget(name_label, 1, 0);
  record->addWidget(EditName, 1, 1);
  layout->addLayout(record);

  connect(BtnAdd, &QPushButton::clicked, this, Guarded([this] { AddClick(); }));
  connect(BtnAddCopy, &QPushButton::clicked, this, Guarded([this] { AddCopyClick(); }));
  connect(BtnEdit, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(BtnDelete, &QPushButton::clicked, this, Guarded([this] { DeleteClick(); }));
  connect(BtnRefresh, &QPushButton::clicked, this, Guarded([this] { RefreshClick(); }));
  connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(BtnClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
  connect(BtnFind, &QPushButton::clicked, this, Guarded([this] { FindClick(); }));
  connect(EditSearch, &QLineEdit::returnPressed, this, Guarded([this] { SearchEnter(); }));
  // `activated` is sent for the user's choices and not for setCurrentIndex, so code that sets the
  // index does not reopen the search list.
  connect(ComboSearchBy, &QComboBox::activated, this,
          [this](int index) { RunHandler([this, index] { SearchByChange(index); }); });
  connect(EditCode, &QLineEdit::returnPressed, this, [this] { EditName->setFocus(); });
  connect(EditName, &QLineEdit::returnPressed, this, [this] {
    // In the normal state BtnSave is disabled and could not take the focus.
    if (model_->State() != TEditState::kNormal) BtnSave->setFocus();
  });

  list_signals_ = std::make_unique<TDataLinkSignals>(list_source_);
  connect(list_signals_.get(), &TDataLinkSignals::currentRowChanged, this, [this] {
    // Row changes are ignored during an add or edit, or they would overwrite what the user has
    // typed. This also covers the reopening inside Save, which is why SaveClick refreshes the
    // fields itself.
    if (model_->State() == TEditState::kNormal) ShowCurrentRow();
  });
  // The grid chooses the row only while no row is being added or edited.
  grid_model_->SetMoveGate([this] { return model_->State() == TEditState::kNormal; });
}

bool TRefLookupWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditCode && event->type() == QEvent::FocusOut) {
    RunHandler([this] { CodeExit(); });
  } else if (watched == DBGrid1 && event->type() == QEvent::FocusIn) {
    if (model_->State() != TEditState::kNormal) EditName->setFocus();
  } else if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunHandler([this] { GridEnter(); });
      // True swallows the key, so the grid does not handle Enter as well. The focus events above
      // are passed on after their handling, because the widgets need them too.
      return true;
    }
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

// Changes widgets only; the model's state is set separately by the caller. The fields become
// read-only rather than disabled.
void TRefLookupWindow::SetEditing(bool editing) {
  for (QPushButton* button : {BtnAdd, BtnAddCopy, BtnEdit, BtnDelete, BtnRefresh, BtnClose})
    button->setEnabled(!editing);
  BtnCancel->setEnabled(editing);
  BtnSave->setEnabled(editing);
  DBGrid1->setEnabled(!editing);
  EditCode->setReadOnly(!editing);
  EditName->setReadOnly(!editing);
}

void TRefLookupWindow::ShowCurrentRow() {
  // Without a current row both texts are empty, so the fields are cleared rather than left with
  // old values.
  EditCode->setText(FromCp874(model_->CurrentCode()));
  EditName->setText(FromCp874(model_->CurrentName()));
}

void TRefLookupWindow::FirstActivation() {
  if (SubWindow() != nullptr) SubWindow()->move(170, 120);
}

void TRefLookupWindow::EveryActivation() {
  SetEditing(false);
  model_->Activate();
  ShowCurrentRow();
  EditSearch->clear();
  EditSearch->setFocus();
}

void TRefLookupWindow::AddClick() {
  SetEditing(true);
  model_->BeginAdd();
  EditCode->clear();
  EditName->clear();
  EditCode->setFocus();
}

void TRefLookupWindow::AddCopyClick() {
  SetEditing(true);
  model_->BeginAdd();
  // The code is copied along with the name and has to be changed before saving: a copy of code 2
  // saved still as 2 is found by IsDuplicate and refused. On an empty list this amounts to a plain
  // add.
  ShowCurrentRow();
  EditCode->setFocus();
}

void TRefLookupWindow::EditClick() {
  SetEditing(true);
  model_->BeginEdit();
  EditName->setFocus();
}

void TRefLookupWindow::DeleteClick() {
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteRow))) return;
  // The code comes from the field, which is read-only in the normal state and follows the list's
  // current row.
  model_->Delete(ToCp874(EditCode->text()));
}

void TRefLookupWindow::RefreshClick() { model_->Refresh(); }

void TRefLookupWindow::CancelClick() {
  model_->CancelEdit();
  // The move gate kept the grid from moving the list meanwhile, so refilling from the current row
  // drops the typed text.
  ShowCurrentRow();
  SetEditing(false);
}

void TRefLookupWindow::SaveClick() {
  if (!model_->Save(ToCp874(EditCode->text()), ToCp874(EditName->text()))) {
    // One message covers both refusals, an empty code and a duplicate. The model's state and the
    // typed text are kept, so the user can correct the code and save again.
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCodeOrDuplicate));
    EditCode->setFocus();
    return;
  }
  SetEditing(false);
  ShowCurrentRow();
}

void TRefLookupWindow::CodeExit() {
  // An edit returns here without a test and leaves the focus where the user put it.
  if (model_->State() != TEditState::kAdd) return;
  if (model_->IsDuplicate(ToCp874(EditCode->text()))) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgDuplicateCode));
    EditCode->setFocus();
  } else {
    EditName->setFocus();
  }
}

void TRefLookupWindow::SearchByChange(int index) {
  const bool by_code = index == 0;
  LabelSearch->setText(Utf8(by_code ? "รหัสที่ต้องการค้นหา" : "ชื่อที่ต้องการค้นหา"));
  model_->SetSearchBy(by_code ? TLookupSearchBy::kCode : TLookupSearchBy::kName);
  EditSearch->setFocus();
}

void TRefLookupWindow::SearchEnter() {
  model_->SearchEnter(ToCp874(EditSearch->text()));
  // A search by name goes on to the grid, where Enter copies the search list's current name into
  // the search text. A search by code goes straight to the find button. The focus moves whether or
  // not a match was found.
  if (model_->SearchBy() == TLookupSearchBy::kCode)
    BtnFind->setFocus();
  else
    DBGrid1->setFocus();
}

void TRefLookupWindow::GridEnter() {
  EditSearch->setText(FromCp874(model_->SearchListPick()));
  BtnFind->setFocus();
}

void TRefLookupWindow::FindClick() {
  model_->Find(ToCp874(EditSearch->text()));
  SetEditing(false);
}

void RegisterMemberLookupWindows() {
  // The lambda keeps a copy of the pointer; the configurations have static storage, so it stays
  // valid whenever a window is made later.
  for (const TLookupTableConfig* config : {&kCustSex, &kCustType, &kCustStatus})
    RegisterWindowClass(config->ClassName, [config] { return new TRefLookupWindow(*config); });
}

}  // namespace sdb::app
