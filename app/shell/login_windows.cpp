/*
 * Registers one factory per window class under the name that MenuItems() gives as Target.
 * SharedDatabaseSettings() sits inside the lambdas, so it is called for each window made, not at
 * registration.
 */
#include "app/shell/login_windows.h"

#include "app/shell/passwd_full.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterLoginWindows() {
  RegisterWindowClass("Tpasswd_full", [] { return new Tpasswd_full(SharedDatabaseSettings()); });
  RegisterWindowClass("TRef_Sys_Sql", [] { return new TRef_Sys_Sql(SharedDatabaseSettings()); });
  RegisterWindowClass("TRef_Office_Sql",
                      [] { return new TRef_Office_Sql(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
