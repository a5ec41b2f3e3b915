/*
 * Lets the user compact or repair the database file and turns each outcome into one of the
 * program's messages. A click prepares the model, disables both operation buttons, runs the
 * operation, tells the result and then reconnects so that the company name shows again. The
 * buttons are enabled again only when the operation returns without throwing; after an exception
 * they stay disabled.
 */
#include "app/shell/data_tools_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/shell_messages.h"
#include "app/shell/working_folder.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb::app {

namespace {

const char* const kStopped = "Terminated by User.";

// What the user reads when a compaction or repair could not run, in Thai, saying what to do.
QString FailureText(const std::exception& error, bool repair) {
  const QString what =
      repair ? QString::fromUtf8(kMsgRepairing) : QString::fromUtf8(kMsgCompacting);
  // The file by its name: a clerk acts on the other workstations, not on a folder path.
  const QString file = QFileInfo(AppState().DatabaseFilePath).fileName();
  // The in-use case is recognised by the engine's error code, so it is tested before the two cases
  // that depend on the error's text. Any other engine error falls through to those.
  if (const auto* engine = dynamic_cast<const ESDBException*>(&error);
      engine != nullptr && engine->Code() == Err::kDatabaseFileInUseForCopy) {
    return QString::fromUtf8(kMsgToolFileInUse).arg(what, file);
  }
  const QString detail = FromCp874(error.what());
  // A stop is known only by this phrase, found anywhere in the converted text, so words around it
  // do not matter.
  if (detail.contains(QLatin1String(kStopped))) return QString::fromUtf8(kMsgToolStopped).arg(what);
  return QString::fromUtf8(kMsgToolFailed).arg(what, detail);
}

}  // namespace

Tdata_tools::Tdata_tools(QWidget* parent) : Tdata_tools(WorkingFolder().toStdString(), parent) {}

Tdata_tools::Tdata_tools(const std::string& working_folder, QWidget* parent)
    : TMdiChildWindow("Tdata_tools", parent) {
  setWindowTitle(" BELVOXI Data Tools");
  BeginSetup();
  // The window itself owns the model's components. The model has to exist before the data source
  // below can be given its query.
  model_ = std::make_unique<TDataToolsModel>(*this, working_folder);
  source_ = &Component<TSDBDataSource>();
  source_->SetDataSet(&model_->NameQuery());
  EndSetup();

  auto* grid = new QGridLayout(this);
  BitBtn1 = new QPushButton("Compact", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2 = new QPushButton("Repair", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn3 = new QPushButton(QString::fromUtf8("เลิก"), this);
  BitBtn3->setObjectName("BitBtn3");
  DBEdit1 = new TDbEdit(this);
  DBEdit1->setObjectName("DBEdit1");
  DBEdit1->setReadOnly(true);
  DBEdit1->SetDataSource(source_);
  DBEdit1->SetDataField("OF_NAME");
  grid->addWidget(BitBtn3, 0, 2);
  grid->addWidget(BitBtn1, 1, 0);
  grid->addWidget(new QLabel(QString::fromUtf8("สำหรับแก้ไขฐานข้อมูลที่มีขนาดโตผิดปกติ"), this), 1, 1, 1, 2);
  grid->addWidget(BitBtn2, 2, 0);
  grid->addWidget(
      new QLabel(QString::fromUtf8("สำหรับแก้ไขฐานข้อมูลที่มีปัญหา Index ไม่สามารถค้นหาข้อมูลได้"), this), 2, 1,
      1, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("สถานประกอบการ"), this), 3, 0);
  grid->addWidget(DBEdit1, 3, 1, 1, 2);
  BitBtn1->setFocus();

  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { CompactClick(); }));
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { RepairClick(); }));
  connect(BitBtn3, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

// The close button is left out, so the window can still be closed while the other two are
// disabled.
void Tdata_tools::SetButtons(bool enabled) {
  BitBtn1->setEnabled(enabled);
  BitBtn2->setEnabled(enabled);
}

// With no pending error, a failure to reconnect reaches the caller.
void Tdata_tools::ReopenAfter(std::exception_ptr pending) {
  if (!pending) {
    model_->Reopen();
    return;
  }
  // The operation's own error is the one to report.
  DropFailure([&] { model_->Reopen(); });
  std::rethrow_exception(pending);
}

void Tdata_tools::ReopenQuietly() {
  // The failure already told is the one to report.
  DropFailure([&] { model_->Reopen(); });
}

void Tdata_tools::RepairClick() {
  // Prepare runs before the buttons are disabled and outside the try block: if the path cannot be
  // read or the file does not open, the error leaves this method and both buttons stay usable.
  model_->Prepare();
  SetButtons(false);
  try {
    std::string text;
    model_->Repair(text);
    const TDialogs& dialogs = AppServices().Dialogs;
    // A stopped repair can come back as text instead of an exception. Wrapping the text in a
    // runtime_error lets FailureText word it: "Terminated by User." is no engine error, so it
    // skips the in-use case and gives the stopped message.
    if (FromCp874(text).contains(QLatin1String(kStopped))) {
      dialogs.Info(FailureText(std::runtime_error(text), true));
    } else if (!text.empty()) {
      dialogs.Error(FromCp874(text));
      dialogs.Info(FromCp874(text));
    } else {
      dialogs.Info(QString::fromUtf8(kMsgToolDone));
    }
    SetButtons(true);
  } catch (const std::exception& error) {
    // Told once, in the user's words; the file stays as it was.
    AppServices().Dialogs.Error(FailureText(error, true));
    // Returning from here skips SetButtons(true), which keeps a second attempt from starting in
    // this window.
    ReopenQuietly();
    return;
  }
  // Reconnecting outside the try block keeps its failure from being told as a failed repair.
  ReopenAfter(nullptr);
}

void Tdata_tools::CompactClick() {
  model_->Prepare();
  SetButtons(false);
  try {
    model_->Compact();
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgToolDone));
    SetButtons(true);
  } catch (const std::exception& error) {
    // A stop during compaction arrives here as an exception, and FailureText picks the stopped
    // message for it.
    AppServices().Dialogs.Error(FailureText(error, false));
    ReopenQuietly();
    return;
  }
  ReopenAfter(nullptr);
}

}  // namespace sdb::app
