// The program: one QApplication, the data-access layer with the SQL engine, the user-interface
// hooks, every window class registered, and the main window shown maximised in the current
// folder (the working folder).  A fresh working folder (no app_path.txt) first gets its data
// folder "data/" and its app_path.txt.
#include <QApplication>
#include <QDir>
#include <exception>

#include "app/platform/app_services.h"
#include "app/platform/qt_ui_hooks.h"
#include "app/platform/text_bridge.h"
#include "app/shell/main_menu.h"
#include "app/shell/main_window.h"
#include "app/shell/window_registry.h"
#include "app/shell/working_folder.h"
#include "engine/access/data_access.h"
#include "engine/sql/sql_engine.h"

int main(int argc, char** argv) {
  using namespace sdb::app;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kProductName));
  int result = 0;
  {
    sdb::TSDBDataAccess access;
    sdb::InstallSQLEngine();
    {
      TQtUiHooks hooks;
      RegisterProgramWindows();
      const QString working = QDir::currentPath();
      try {
        if (PrepareWorkingFolder(working))
          qInfo("club: first start: data folder %s made", qUtf8Printable(FirstRunDataFolder(working)));
      } catch (const std::exception& e) {
        // The start-up below reports the missing app_path.txt or database in its own words.
        AppServices().Dialogs.Error(FromCp874(e.what()));
      }
      TMAIN main_window(working);
      main_window.showMaximized();
      result = QApplication::exec();
    }
    sdb::ReleaseSQLEngine();
  }
  return result;
}
