#include "app/shell/main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QUrl>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/message_box_service.h"
#include "app/shell/app_state.h"
#include "app/shell/shell_messages.h"
#include "app/shell/working_folder.h"

namespace sdb::app {

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TMAIN::TMAIN(const QString& working_folder, QWidget* parent)
    : QMainWindow(parent),
      working_folder_(working_folder.isEmpty() ? WorkingFolder() : working_folder) {
  setObjectName(QStringLiteral("MAIN"));
  SetWorkingFolder(working_folder_);
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("MdiArea"));
  // A window taller or wider than the screen (the sales window on a 768-line screen) can be
  // scrolled to its lower buttons instead of leaving them out of reach.
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  BuildMenu();
  previous_menu_ = SetMainMenu(this);

  started_ = model_.Startup(working_folder_, startup_error_);
  Panel1->hide();
  ApplyLoggedOut();
  setWindowTitle(QString::fromStdString(MainWindowTitle()));
  // One line for whoever started the program from a terminal or a script.
  if (started_) {
    qInfo("club: started on %s, logged out", qUtf8Printable(AppState().DatabaseFilePath));
  } else {
    qWarning("club: start-up failed: %s", qUtf8Printable(VisibleControls(startup_error_)));
    AppServices().Dialogs.Error(startup_error_);
  }
}

TMAIN::~TMAIN() {
  if (MainMenu() == this) SetMainMenu(previous_menu_);
}

void TMAIN::BuildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  std::map<std::string, QMenu*> menus;
  for (const TMenuItem& item : MenuItems()) {
    const QString name = Utf8(item.Name);
    const std::string parent = item.Parent;
    QAction* action = nullptr;
    if (item.Command == TMenuCommand::kSubmenu) {
      QMenu* menu = parent.empty() ? MainMenu1->addMenu(Utf8(item.Caption))
                                   : menus.at(parent)->addMenu(Utf8(item.Caption));
      menu->setObjectName(name);
      menus[item.Name] = menu;
      action = menu->menuAction();
    } else {
      action = parent.empty() ? MainMenu1->addAction(Utf8(item.Caption))
                              : menus.at(parent)->addAction(Utf8(item.Caption));
      connect(action, &QAction::triggered, this, Guarded([this, name] { RunCommand(name); }));
    }
    if (std::string_view(item.Name) == "Serv")
      action->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    action->setObjectName(name);
    if (item.Hidden) action->setVisible(false);
    actions_[item.Name] = action;
  }
}

void TMAIN::SyncMenu() {
  for (const auto& [name, action] : actions_) action->setEnabled(model_.Menu.Enabled(name));
}

void TMAIN::ApplyUserLevel(int level) {
  const bool logged_in = model_.Menu.ApplyUserLevel(level);
  Panel1->setEnabled(logged_in);
  SyncMenu();
}

void TMAIN::ApplyLoggedOut() {
  model_.Menu.ApplyLoggedOut();
  Panel1->setEnabled(false);
  SyncMenu();
  CloseWindowsOfTheLogin();
}

void TMAIN::CloseWindowsOfTheLogin() {
  // A window keeps the rights and the employee it took when it opened (and a supervisor's
  // grant): none may outlive the login.  Each goes through its own close, as its "เลิก" would;
  // the login window stays, it is where the logout or the failed login happened.
  for (QMdiSubWindow* frame : mdi_->subWindowList()) {
    const QWidget* window = frame->widget();
    if (window != nullptr && window->objectName() == QLatin1String("Tpasswd_full")) continue;
    frame->close();
  }
}

QAction* TMAIN::MenuAction(const QString& item) const {
  auto it = actions_.find(item.toStdString());
  return it == actions_.end() ? nullptr : it->second;
}

TMdiChildWindow* TMAIN::FindWindow(const QString& class_name) const {
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto* window = qobject_cast<TMdiChildWindow*>((*it)->widget());
    if (window != nullptr && window->objectName() == class_name) return window;
  }
  return nullptr;
}

TMdiChildWindow* TMAIN::OpenWindow(const QString& class_name) {
  const TWindowFactory factory = FindWindowClass(class_name.toStdString());
  if (!factory) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgWindowMissing).arg(class_name));
    return nullptr;
  }
  // A factory may make no window (a printed layout shown at once in its preview).
  TMdiChildWindow* window = factory();
  if (window != nullptr) window->ShowIn(*mdi_);
  return window;
}

bool TMAIN::RunCommand(const QString& name) {
  const std::string key = name.toStdString();
  const TMenuDecision decision = model_.Decide(key);
  const TMenuItem* item = FindMenuItem(key);
  switch (decision) {
    case TMenuDecision::kRefused:
      return false;
    case TMenuDecision::kNothing:
      break;
    case TMenuDecision::kOpenWindow:
      OpenWindow(Utf8(item->Target));
      break;
    case TMenuDecision::kGuarded:
      if (item->Guard.Restore) {
        if (TMdiChildWindow* open = FindWindow(Utf8(item->Target));
            open != nullptr && open->SubWindow() != nullptr)
          open->SubWindow()->showNormal();
      }
      if (item->Guard.Message != nullptr) AppServices().Dialogs.Info(Utf8(item->Guard.Message));
      break;
    case TMenuDecision::kOpenPage:
      OpenWithDesktop(
          QUrl::fromLocalFile(QDir(working_folder_).absoluteFilePath(Utf8(item->Target))));
      break;
    case TMenuDecision::kOpenWeb:
      OpenWithDesktop(QUrl(Utf8(kMakerWebUrl)));
      break;
    case TMenuDecision::kExit:
      EXIT1Click();
      break;
  }
  return true;
}

void TMAIN::EXIT1Click() {
  if (AppServices().Dialogs.Confirm(Utf8(kMsgExitQuestion))) close();
}

void TMAIN::closeEvent(QCloseEvent* event) {
  // The user's own close (the close box, or the exit item) reminds of the backup and ends the
  // program; a close on the way out of an end already asked for (the settings window) does not.
  if (!closing_ && !AppServices().Lifecycle->Terminating()) {
    closing_ = true;
    const TAppState& state = AppState();
    const QString business = QStringList{state.CompanyName, state.CompanyAdd1, state.CompanyAdd2,
                                         state.CompanyAdd4, state.CompanyZip}
                                 .join(u' ')
                                 .simplified();
    MessageBoxes().Show(TMsgKind::kInformation, business.isEmpty() ? windowTitle() : business,
                        Utf8(kMsgBackupReminder), TMsgButtons::kOk);
    AppServices().Lifecycle->Terminate();
  }
  closing_ = true;
  // Each child window goes through its own close path before the main window goes.
  mdi_->closeAllSubWindows();
  event->accept();
}

}  // namespace sdb::app
