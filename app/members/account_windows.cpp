/*
 * Registers a factory for each account window, so the shared database settings are fetched when a
 * window is made, not at registration.
 */
#include "app/members/account_windows.h"

#include "app/members/cash_drawer.h"
#include "app/members/ref_tran.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

void RegisterAccountWindows() {
  RegisterWindowClass("TRef_Tran", [] { return new TRef_Tran(SharedDatabaseSettings()); });
  RegisterWindowClass("TPoke", [] { return new TPoke(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
