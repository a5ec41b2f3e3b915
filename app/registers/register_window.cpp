/*
 * Builds the toolbar from a table that ties each tool to a button member and a handler, and moves
 * text between callers and the widgets in fields_. The list's current row reaches the page through
 * ShowRow, called on each row move the data link signals and after a delete or refresh. FollowList
 * and the shared handlers ask RegisterModel for the model, so the derived window must have made it
 * before they run.
 */
#include "app/registers/register_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/db_navigator.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/tool_button.h"
#include "app/registers/register_messages.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// Each button tool: its objectName, caption, member and handler.
struct TToolDef {
  TRegisterTool Tool;
  const char* Name;
  const char* Caption;
  QPushButton* TRegisterWindow::*Button;
  void (TRegisterWindow::*Handler)();
};

using W = TRegisterWindow;
// The navigator has no entry, as it is not a push button; the constructor makes it itself.
const TToolDef kTools[] = {
    {TRegisterTool::kAdd, "SpeedButton_Add", "เ&พิ่ม", &W::AddButton, &W::AddClick},
    {TRegisterTool::kEdit, "SpeedButton_Edit", "แ&ก้ไข", &W::EditButton, &W::EditClick},
    {TRegisterTool::kDelete, "SpeedButton_Delete", "ล&บ", &W::DeleteButton, &W::DeleteClick},
    {TRegisterTool::kRefresh, "SpeedButton_Refresh", "Refresh", &W::RefreshButton,
     &W::RefreshClick},
    {TRegisterTool::kCard, "SpeedButton_Card", "บัตร", &W::CardButton, &W::CardClick},
    {TRegisterTool::kCopy, "SpeedButton_Copy", "เพิ่ม Copy ข้อมูล", &W::CopyButton, &W::CopyClick},
    {TRegisterTool::kEnvelope, "SpeedButton_Envelope", "ซอง จม.", &W::EnvelopeButton,
     &W::EnvelopeClick},
    {TRegisterTool::kCancel, "SpeedButton_Cancel", "&ยกเลิก", &W::CancelButton, &W::CancelClick},
    {TRegisterTool::kSave, "SpeedButton_Save", "บัน&ทึก", &W::SaveButton, &W::SaveClick},
    {TRegisterTool::kClose, "SpeedButton_Close", "เ&ลิก", &W::CloseButton, &W::CloseClick},
};

}  // namespace

TRegisterWindow::TRegisterWindow(const QString& class_name, const char* alias,
                                 const TDatabaseSettings& settings,
                                 std::initializer_list<TRegisterTool> tools, QWidget* parent)
    : TMdiChildWindow(class_name, parent) {
  BeginSetup();
  MakeDatabase(alias, settings, "Database1");
  EndSetup();

  layout_ = new QVBoxLayout(this);
  toolbar_ = new QHBoxLayout;
  for (TRegisterTool tool : tools) {
    if (tool == TRegisterTool::kNavigator) {
      Navigator = new TDbNavigator(nullptr, this);
      Navigator->setObjectName(QStringLiteral("DBNavigator1"));
      toolbar_->addWidget(Navigator);
      continue;
    }
    for (const TToolDef& def : kTools) {
      if (def.Tool != tool) continue;
      QPushButton* button = AddToolButton(this, toolbar_, def.Name, QString::fromUtf8(def.Caption));
      this->*def.Button = button;
      // Through the pointer the derived window's handler runs.
      connect(button, &QPushButton::clicked, this,
              Guarded([this, handler = def.Handler] { (this->*handler)(); }));
    }
  }
  layout_->addLayout(toolbar_);
}

// The derived part is already gone here, so its RegisterModel can no longer be called;
// StopFollowing needs only row_moves_.
TRegisterWindow::~TRegisterWindow() { StopFollowing(); }

QString TRegisterWindow::EditStateText() const {
  return QString::fromLatin1(app::EditStateText(RegisterModel().State()));
}

void TRegisterWindow::SetToolsEditing(bool editing) {
  for (QPushButton* b : {AddButton, EditButton, DeleteButton, RefreshButton, CopyButton,
                         EnvelopeButton, SearchButton, CloseButton})
    if (b != nullptr) b->setEnabled(!editing);
  if (Navigator != nullptr) Navigator->setEnabled(!editing);
  // Used without a null test, so every register's tool list must hold kCancel and kSave.
  CancelButton->setEnabled(editing);
  SaveButton->setEnabled(editing);
  if (CardButton != nullptr) CardButton->setEnabled(true);
}

QString TRegisterWindow::Value(const std::string& column) const {
  // A column without a field makes at() throw std::out_of_range. A widget that is neither line nor
  // memo is cast to a combo box unchecked, so fields_ may hold only these three kinds.
  QWidget* widget = fields_.at(column);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
  return static_cast<QComboBox*>(widget)->currentText();
}

void TRegisterWindow::SetValue(const std::string& column, const QString& text) {
  QWidget* widget = fields_.at(column);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    memo->setPlainText(text);
  } else {
    auto* box = static_cast<QComboBox*>(widget);
    // findText matches the whole text with case and gives -1 when no item fits; a box that is not
    // editable then has nothing chosen.
    const int index = box->findText(text);
    if (index >= 0)
      box->setCurrentIndex(index);
    else if (box->isEditable())
      box->setEditText(text);
    else
      box->setCurrentIndex(-1);
  }
}

void TRegisterWindow::ClearFields() {
  for (const auto& [column, widget] : fields_) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
      edit->clear();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
      memo->clear();
    else
      static_cast<QComboBox*>(widget)->setCurrentIndex(0);
  }
}

void TRegisterWindow::FollowList() {
  TRegisterModel& model = RegisterModel();
  // The navigator is used without a null test: a window that calls this needs kNavigator among its
  // tools.
  Navigator->SetDataSource(&model.Source());
  row_moves_ = new TDataLinkSignals(&model.Source(), this);
  connect(row_moves_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] { ShowRow(); }));
}

void TRegisterWindow::StopFollowing() {
  // Deleting the link also takes it off the window's children, so Qt does not delete it again; the
  // null makes a second call harmless.
  delete row_moves_;
  row_moves_ = nullptr;
}

void TRegisterWindow::PreviewReport(TReportLayout& report) {
  // A report without a name of its own takes the window's caption.
  if (DocumentName(report).isEmpty()) report.Title = windowTitle().trimmed();
  InstalledReportSink().Preview(report);
}

void TRegisterWindow::DeleteClick() {
  TRegisterModel& model = RegisterModel();
  if (!model.HasRow()) return;
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteRow))) return;
  bool deleted = false;
  {
    // The braces end the quiet scope before ShowRow, so the page is filled from the row the list
    // ends on. A refused delete leaves the page as it is.
    TQuietDataSetScope quiet(&model.List());
    deleted = model.Delete(Value(model.CodeColumn()));
  }
  if (deleted) ShowRow();
}

void TRegisterWindow::RefreshClick() {
  {
    TQuietDataSetScope quiet(&RegisterModel().List());
    RegisterModel().Refresh();
  }
  ShowRow();
}

void TRegisterWindow::CodeExit() {
  TRegisterModel& model = RegisterModel();
  // Only a new code is tested: in "edit" the row's own code would be found as a duplicate.
  if (model.State() != TRegisterModel::TEditState::kAdd) return;
  const std::string& code = model.CodeColumn();
  // CodeExists shows the message itself, so only the button and the focus are left to set.
  if (model.CodeExists(Value(code))) {
    SaveButton->setEnabled(false);
    Field(code)->setFocus();
  } else {
    SaveButton->setEnabled(true);
    CodeAccepted();
  }
}

void TRegisterWindow::CloseClick() { CloseWindow(); }

}  // namespace sdb::app
