/*
 * Builds the common frame of a register window: a toolbar made from the caller's list of tools,
 * the switching between browsing and editing, and the handlers for delete, refresh and close. Data
 * comes through RegisterModel(), while ShowRow brings the list's current row to the screen.
 * FollowList ties list movements to ShowRow and StopFollowing cuts that tie. Delete and refresh
 * silence the list while it is reopened and then show the row once themselves.
 */
#include "app/members/register_window.h"

#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/db_navigator.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/tool_button.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TRegisterWindow::TRegisterWindow(const QString& class_name, const char* alias,
                                 const TDatabaseSettings& settings,
                                 std::initializer_list<TRegisterTool> tools, QWidget* parent)
    : TMdiChildWindow(class_name, parent) {
  BeginSetup();
  MakeDatabase(alias, settings, "Database1");
  EndSetup();

  layout_ = new QVBoxLayout(this);
  toolbar_ = new QHBoxLayout;
  auto button = [this](const char* name, const QString& caption) {
    return AddToolButton(this, toolbar_, name, caption);
  };
  // The order of the list is the order on the toolbar. SetToolsEditing uses CancelButton and
  // SaveButton without a null test, so a window that calls it must list kCancel and kSave;
  // FollowList needs kNavigator in the same way.
  for (TRegisterTool tool : tools) {
    switch (tool) {
      case TRegisterTool::kAdd:
        AddButton = button("SpeedButton_Add", QStringLiteral("เ&พิ่ม"));
        connect(AddButton, &QPushButton::clicked, this, Guarded([this] { AddClick(); }));
        break;
      case TRegisterTool::kEdit:
        EditButton = button("SpeedButton_Edit", QStringLiteral("แ&ก้ไข"));
        connect(EditButton, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
        break;
      case TRegisterTool::kDelete:
        DeleteButton = button("SpeedButton_Delete", QStringLiteral("ล&บ"));
        connect(DeleteButton, &QPushButton::clicked, this, Guarded([this] { DeleteClick(); }));
        break;
      case TRegisterTool::kRefresh:
        RefreshButton = button("SpeedButton_Refresh", QStringLiteral("Refresh"));
        connect(RefreshButton, &QPushButton::clicked, this, Guarded([this] { RefreshClick(); }));
        break;
      case TRegisterTool::kCard:
        CardButton = button("SpeedButton_Card", QStringLiteral("บัตร"));
        connect(CardButton, &QPushButton::clicked, this, Guarded([this] { CardClick(); }));
        break;
      case TRegisterTool::kCopy:
        CopyButton = button("SpeedButton_Copy", QStringLiteral("เพิ่ม Copy ข้อมูล"));
        connect(CopyButton, &QPushButton::clicked, this, Guarded([this] { CopyClick(); }));
        break;
      case TRegisterTool::kEnvelope:
        EnvelopeButton = button("SpeedButton_Envelope", QStringLiteral("ซอง จม."));
        connect(EnvelopeButton, &QPushButton::clicked, this,
                Guarded([this] { EnvelopeClick(); }));
        break;
      case TRegisterTool::kCancel:
        CancelButton = button("SpeedButton_Cancel", QStringLiteral("&ยกเลิก"));
        connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
        break;
      case TRegisterTool::kSave:
        SaveButton = button("SpeedButton_Save", QStringLiteral("บัน&ทึก"));
        connect(SaveButton, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
        break;
      case TRegisterTool::kClose:
        CloseButton = button("SpeedButton_Close", QStringLiteral("เ&ลิก"));
        connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { CloseClick(); }));
        break;
      case TRegisterTool::kNavigator:
        // The navigator starts without a data source and gets the model's in FollowList.
        Navigator = new TDbNavigator(nullptr, this);
        Navigator->setObjectName(QStringLiteral("DBNavigator1"));
        toolbar_->addWidget(Navigator);
        break;
    }
  }
  layout_->addLayout(toolbar_);
}

// Removes the row follower before the Qt base destructor deletes the remaining child objects. An
// earlier StopFollowing does no harm, as it leaves the pointer null.
TRegisterWindow::~TRegisterWindow() { StopFollowing(); }

QString TRegisterWindow::EditStateText() const {
  switch (RegisterModel().State()) {
    case TRegisterModel::TEditState::kAdd:
      return QStringLiteral("add");
    case TRegisterModel::TEditState::kEdit:
      return QStringLiteral("edit");
    case TRegisterModel::TEditState::kNormal:
      break;
  }
  return QStringLiteral("normal");
}

void TRegisterWindow::SetToolsEditing(bool editing) {
  // Browsing tools and the pair Cancel and Save are enabled in opposite states, so an entry can be
  // ended only by one of those two while the list stays put. Tools that the window did not ask for
  // are null and skipped.
  for (QPushButton* b : {AddButton, EditButton, DeleteButton, RefreshButton, CopyButton,
                         EnvelopeButton, SearchButton, CloseButton})
    if (b != nullptr) b->setEnabled(!editing);
  if (Navigator != nullptr) Navigator->setEnabled(!editing);
  CancelButton->setEnabled(editing);
  SaveButton->setEnabled(editing);
  // The card tool stays usable in both states.
  if (CardButton != nullptr) CardButton->setEnabled(true);
}

void TRegisterWindow::FollowList() {
  TRegisterModel& model = RegisterModel();
  Navigator->SetDataSource(&model.Source());
  // From here a change of the list's current row calls ShowRow. Call StopFollowing before
  // following again: the old follower would stay connected and each move would show the row twice.
  row_moves_ = new TDataLinkSignals(&model.Source(), this);
  connect(row_moves_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] { ShowRow(); }));
}

void TRegisterWindow::StopFollowing() {
  delete row_moves_;
  row_moves_ = nullptr;
}

void TRegisterWindow::PreviewReport(TReportLayout& report) {
  // An installed sink takes the report; otherwise a Qt sink is made that lives just for this call.
  if (IReportSink* sink = AppServices().ReportSink) {
    sink->Preview(report);
  } else {
    TQtReportSink preview(this);
    preview.Preview(report);
  }
}

void TRegisterWindow::DeleteClick() {
  TRegisterModel& model = RegisterModel();
  if (!model.HasRow()) return;
  if (!AppServices().Dialogs.Confirm(QStringLiteral("ต้องการลบข้อมูลนี้ ?"))) return;
  bool deleted = false;
  {
    // Delete may reopen the list and move its row, so the list is kept quiet until the scope ends.
    // The inner block matters: ShowRow must run after the list is live again, and only if the
    // model really deleted the row.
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
  // Called after the quiet scope has ended, since the row moves inside it were not followed.
  ShowRow();
}

void TRegisterWindow::CloseClick() {
  // Inside an MDI frame it is the frame that must be closed; a free-standing window closes itself.
  if (SubWindow() != nullptr)
    SubWindow()->close();
  else
    close();
}

}  // namespace sdb::app
