#include "app/main/program.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <exception>

#include "app/platform/message_box_service.h"
#include "app/platform/qt_ui_hooks.h"
#include "app/platform/text_bridge.h"
#include "app/shell/main_window.h"
#include "app/shell/window_registry.h"
#include "app/shell/working_folder.h"
#include "engine/access/data_access.h"
#include "engine/sql/sql_engine.h"

namespace sdb::app {

// The data-access layer and the SQL engine, up before anything opens a file and down after the
// last window went.
struct TProgram::TEngine {
  TEngine() { InstallSQLEngine(); }
  ~TEngine() { ReleaseSQLEngine(); }
  TSDBDataAccess access;
};

TProgram::TProgram(const QString& working_folder, const TProgramServices& replaced)
    : engine_(std::make_unique<TEngine>()) {
  if (replaced.ReportSink != nullptr)
    services_.ReportSink = replaced.ReportSink;
  else
    services_.ReportSink = &report_sink_;
  services_.Lifecycle = &lifecycle_;
  if (replaced.Clock != nullptr) services_.Clock = replaced.Clock;
  if (replaced.SerialPorts != nullptr) services_.SerialPorts = replaced.SerialPorts;
  previous_services_ = SetAppServices(&services_);
  if (replaced.MessageBoxes != nullptr) {
    previous_boxes_ = SetMessageBoxService(replaced.MessageBoxes);
    boxes_replaced_ = true;
  }
  hooks_ = std::make_unique<TQtUiHooks>();
  RegisterProgramWindows();
  working_folder_ = working_folder.isEmpty() ? QDir::currentPath() : working_folder;
  try {
    first_start_ = PrepareWorkingFolder(working_folder_);
    if (first_start_)
      qInfo("club: first start: data folder %s made",
            qUtf8Printable(FirstRunDataFolder(working_folder_)));
  } catch (const std::exception& e) {
    // The main window's start-up below reports the missing app_path.txt or database itself.
    services_.Dialogs.Error(FromErrorText(e.what()));
  }
  main_ = std::make_unique<TMAIN>(working_folder_);
}

TProgram::~TProgram() {
  main_.reset();
  hooks_.reset();
  if (boxes_replaced_) SetMessageBoxService(previous_boxes_);
  SetAppServices(previous_services_);
}

int TProgram::Exec() {
  // The whole screen also where no window manager maximises (a till's bare X server): the
  // window is given the screen's free area before it asks to be maximised.
  if (const QScreen* screen = main_->screen()) main_->setGeometry(screen->availableGeometry());
  main_->showMaximized();
  return QApplication::exec();
}

}  // namespace sdb::app
