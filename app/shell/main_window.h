// TMAIN: the program's main window: the child windows' area, the main menu built from the menu
// table (main_menu.h), the start-up, and the end of the program.
//
// Creating it runs the start-up (TMainModel::Startup) in the working folder; a failed start-up
// shows its error and leaves the menu logged out, with the data tools and the exit usable.  It
// installs itself as MainMenu() (the login window drives the menu through IMainMenu) and
// removes itself when it goes.  Windows are created only through the window registry; a command
// whose window class is not registered assigns its hand-over values and says so in a message.
// Every command is checked against the menu's state where it runs: a disabled item, or one under
// a disabled menu, does nothing even when its command is called directly.
//
// One per process.  User-interface thread only.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QString>
#include <map>
#include <string>

#include "app/platform/mdi_child_window.h"
#include "app/shell/main_model.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

class TMAIN : public QMainWindow, public IMainMenu {
 public:
  // The window and its start-up in `working_folder` (WorkingFolder() when empty).
  explicit TMAIN(const QString& working_folder = QString(), QWidget* parent = nullptr);
  ~TMAIN() override;
  TMAIN(const TMAIN&) = delete;
  TMAIN& operator=(const TMAIN&) = delete;

  bool StartupSucceeded() const { return started_; }
  // The error the start-up showed (empty after a successful start).
  const QString& StartupError() const { return startup_error_; }

  // IMainMenu: the menu of a user of `level` (a level outside 1 to 5 logs out), or logged out.
  void ApplyUserLevel(int level) override;
  // Logged out (a logout or a failed login) also closes every child window but the login window.
  void ApplyLoggedOut() override;

  // The command of menu item `item`, as when it is chosen; false when the menu's state refuses
  // it (nothing happens then).
  bool RunCommand(const QString& item);
  // The exit item: "ต้องการเลิกการทำงาน ?"; Yes closes the main window (and ends the program).
  void EXIT1Click();

  QMdiArea& MdiArea() const { return *mdi_; }
  TMainModel& Model() { return model_; }
  // The menu action named `item` (a submenu's own action for a submenu).
  QAction* MenuAction(const QString& item) const;
  // A new window of class `class_name` shown in the area, as a menu command opens it (null when
  // the class makes none or is not registered, which is said).
  TMdiChildWindow* OpenWindow(const QString& class_name);
  // The open child window of class `class_name` (the most recent), null when none is open.
  TMdiChildWindow* FindWindow(const QString& class_name) const;

  QMenuBar* MainMenu1 = nullptr;
  QWidget* Panel1 = nullptr;  // the speed-button panel: hidden, enabled only while logged in

 protected:
  // Closes every open child window but the login window, each through its own close.
  void CloseWindowsOfTheLogin();
  // The backup reminder, then the end of the program (no question on this path).
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void SyncMenu();

  TMainModel model_;
  QMdiArea* mdi_ = nullptr;
  std::map<std::string, QAction*> actions_;
  QString working_folder_;
  QString startup_error_;
  bool started_ = false;
  bool closing_ = false;
  IMainMenu* previous_menu_ = nullptr;
};

}  // namespace sdb::app
