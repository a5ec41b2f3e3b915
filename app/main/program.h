// TProgram: the program as `main` composes it, in one place: the data-access layer with the SQL
// engine, the user-interface hooks, every window class registered, the window services with the
// real report output (the Qt preview and printer), the first start of a fresh working folder,
// and the main window with its start-up.  `main` makes one and runs it; the tests that start
// the program make one the same way and replace only what a test machine lacks.
//
// Each service left null in TProgramServices is the real one; the report output and the end of
// the program are this start's own.  The services are installed while
// the object lives and the previous ones put back after it; the main window and its child
// windows go first.  One at a time per process, after the QApplication.  User-interface thread
// only.
#pragma once

#include <QString>
#include <memory>

#include "app/platform/app_services.h"
#include "app/platform/report/report_sink.h"

namespace sdb {
class TSDBDataAccess;
}

namespace sdb::app {

class IMessageBoxService;
class TMAIN;
class TQtUiHooks;

// What a start replaces; null keeps the real service.
struct TProgramServices {
  IReportSink* ReportSink = nullptr;  // the printer and the preview
  IClock* Clock = nullptr;
  ISerialPortFactory* SerialPorts = nullptr;
  IMessageBoxService* MessageBoxes = nullptr;
};

class TProgram {
 public:
  // Composes the program in `working_folder` (the current folder when empty).  A folder without
  // "app_path.txt" first gets its data folder (FirstStart); a failure to make it is shown as an
  // error, and the main window's start-up then reports what is missing in its own words.
  explicit TProgram(const QString& working_folder = QString(),
                    const TProgramServices& replaced = TProgramServices());
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TMAIN& MainWindow() { return *main_; }
  const QString& WorkingFolder() const { return working_folder_; }
  // True when this start made the data folder.
  bool FirstStart() const { return first_start_; }
  // The services the program runs on (installed while it lives).
  TAppServices& Services() { return services_; }

  // Shows the main window maximised and runs the event loop until the program ends.
  int Exec();

 private:
  struct TEngine;
  std::unique_ptr<TEngine> engine_;
  TQtReportSink report_sink_;
  // The end of this run of the program (once asked for, it stays asked for).
  TQtAppLifecycle lifecycle_;
  TAppServices services_;
  TAppServices* previous_services_ = nullptr;
  IMessageBoxService* previous_boxes_ = nullptr;
  bool boxes_replaced_ = false;
  std::unique_ptr<TQtUiHooks> hooks_;
  QString working_folder_;
  bool first_start_ = false;
  std::unique_ptr<TMAIN> main_;
};

}  // namespace sdb::app
