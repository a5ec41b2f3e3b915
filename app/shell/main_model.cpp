#include "app/shell/main_model.h"

#include <QDir>
#include <QFile>
#include <exception>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/schema_indexes.h"
#include "app/shell/settings_row.h"
#include "app/shell/shell_messages.h"
#include "engine/access/local_session.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {

namespace {
constexpr const char* kAppPathFile = "app_path.txt";
constexpr const char* kDataFile = "data.sdb";
// The start-up's own refusal (its text UTF-8, unlike the engine's code page 874 texts).
struct EUnrepaired : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

QString VisibleControls(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else
      out += c;
  }
  return out;
}

TMainModel::TMainModel() {
  Database1 = &Create<TSDBDatabase>();
  Database1->SetName("Database1");
  Database1->BeginLoading();
  Database1->SetDatabaseName("d_main");
  Database1->SetSessionName("Default");
  Database1->EndLoading();
  Query_Of = &Create<TSDBQuery>();
  Query_Of->SetName("Query_Of");
  Query_Of->SetDatabaseName("d_main");
}

TMainModel::~TMainModel() { FreeComponents(); }

void TMainModel::OpenSettings() {
  TAppState& state = AppState();
  // The component pointed at the file; the settings query connects it.
  if (Database1->Connected()) Database1->Close();
  Database1->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Database1->MaxConnections = state.DbMaxConnections;
  Database1->MultiUser = state.DbMultiUser;
  Query_Of->Close();
  Query_Of->SetSQL(" select * from tovansys ");
  Query_Of->Open();
  // Declined, the repair leaves a file that refuses every change: the program cannot work on it
  // until the data tools repair it.
  if (Database1->LocalSession() != nullptr && Database1->LocalSession()->NeedsRepair)
    throw EUnrepaired(kMsgNotRepaired);
  if (std::optional<SettingsRow> row = ReadSettingsRow(*Query_Of)) state.TakeStartupSettings(*row);
  Query_Of->Close();
  // A file made before one of the schema's plain indexes gets it here, only where its table is
  // free at once; nothing of it can fail the start-up or wait for another workstation.
  (void)AddMissingPlainIndexes(*Database1);
}

bool TMainModel::Startup(const QString& working_folder, QString& error) {
  TAppState& state = AppState();
  bool started = false;
  error.clear();
  const QString path_file = QDir(working_folder).filePath(kAppPathFile);
  QFile file(path_file);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QString::fromUtf8(kMsgCannotOpenPathFile)
                .arg(VisibleControls(path_file), file.errorString());
  } else {
    // The folder exactly as stored: the file must end with the separator and no line break.
    state.AppDataPath = QString::fromUtf8(file.readAll());
    file.close();
    state.DatabaseFilePath = state.AppDataPath + kDataFile;
    state.DbMaxConnections = 5;
    state.DbMultiUser = true;
    AppServices().DataFolder.SetRoot(state.AppDataPath);
    try {
      OpenSettings();
      started = true;
    } catch (const EUnrepaired& e) {
      error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
      error = FromErrorText(e.what());
    }
    if (!started) {
      error = QString::fromUtf8(kMsgCannotOpenDatabase)
                  .arg(VisibleControls(state.DatabaseFilePath), path_file, VisibleControls(error));
    }
  }
  // Also after a failure: never a logged-in menu, and the file let go.
  // Closing after a failed open has nothing more to report than the failure itself.
  DropFailure([&] {
    Query_Of->Close();
    Database1->Close();
  });
  Menu.ApplyLoggedOut();
  return started;
}

TMenuDecision TMainModel::Decide(std::string_view name) const {
  const TMenuItem* item = FindMenuItem(name);
  if (item == nullptr || !Menu.CanRun(name)) return TMenuDecision::kRefused;
  switch (item->Command) {
    case TMenuCommand::kSubmenu:
    case TMenuCommand::kNone:
      return TMenuDecision::kNothing;
    case TMenuCommand::kPage:
      return TMenuDecision::kOpenPage;
    case TMenuCommand::kWeb:
      return TMenuDecision::kOpenWeb;
    case TMenuCommand::kExit:
      return TMenuDecision::kExit;
    case TMenuCommand::kWindow:
      break;
  }
  TAppState& state = AppState();
  if (item->Guard.Flag != nullptr && state.*(item->Guard.Flag)) return TMenuDecision::kGuarded;
  if (item->HandOver != nullptr) item->HandOver(state);
  return TMenuDecision::kOpenWindow;
}

}  // namespace sdb::app
