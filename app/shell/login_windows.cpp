#include "app/shell/login_windows.h"

#include "app/shell/app_state.h"
#include "app/shell/passwd_full.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

TDatabaseSettings AppDatabaseSettings() {
  const TAppState& state = AppState();
  return {state.DatabaseFilePath.toStdString(), state.DbMaxConnections, state.DbMultiUser};
}

void RegisterLoginWindows() {
  RegisterWindowClass("Tpasswd_full", [] { return new Tpasswd_full(AppDatabaseSettings()); });
  RegisterWindowClass("TRef_Sys_Sql", [] { return new TRef_Sys_Sql(AppDatabaseSettings()); });
  RegisterWindowClass("TRef_Office_Sql",
                      [] { return new TRef_Office_Sql(AppDatabaseSettings()); });
}

}  // namespace sdb::app
